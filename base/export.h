#pragma once
// Import/export markers for the host libraries and the module.
#if defined(_WIN32)
#  define VX_DECL_EXPORT __declspec(dllexport)
#  define VX_DECL_IMPORT __declspec(dllimport)
#else
#  define VX_DECL_EXPORT __attribute__((visibility("default")))
#  define VX_DECL_IMPORT __attribute__((visibility("default")))
#endif

// The simulated host builds as one library; the module imports from it.
#if defined(vhostsim_EXPORTS)
#  define VHOST_API VX_DECL_EXPORT
#else
#  define VHOST_API VX_DECL_IMPORT
#endif

#if defined(vwinplatform_EXPORTS)
#  define VPLATFORM_API VX_DECL_EXPORT
#else
#  define VPLATFORM_API VX_DECL_IMPORT
#endif

// The module exports its two entry points and nothing else; its own classes
// are internal to it.
#if defined(VCEF_BUILDING_MODULE)
#  define VCEF_ENTRY VX_DECL_EXPORT
#else
#  define VCEF_ENTRY VX_DECL_IMPORT
#endif
