#pragma once
// Loader of the optional profiling library and its named time scopes.
// The library is used only when switched on (command line "-TimeLens" or the
// user's registry switch) and stays loaded while a web view exists.

#include <cstdint>
#include <string>
#include <utility>

// String ids of a scope's name and detail.
using VTimeLensStrIds = std::pair<uint16_t, uint16_t>;

// The library's module: handle (null when not loaded) and full path.
struct VTimeLensModule {
    void *handle = nullptr;
    std::wstring path;
};

class VTimeLensLoader {
public:
    // Counted process-wide reference; the first creates the loader, the last
    // deletes it. Both on the Qt thread.
    static void acquire(const std::wstring &applicationDirectory);
    static void release();

    // Fills ids when the library offers its string table; else leaves them.
    static void addToStrTable(VTimeLensStrIds &ids, const char *name, const char *detail);
    static void logBegin(uint16_t scopeId, uint16_t nameId, uint16_t detailId);
    static void logEnd(uint16_t scopeId, uint16_t nameId, uint16_t detailId);

    static bool isLoaded();
    static int referenceCount();
    static bool hasInstance();

private:
    explicit VTimeLensLoader(const std::wstring &applicationDirectory);
    ~VTimeLensLoader();
    VTimeLensLoader(const VTimeLensLoader &) = delete;
    VTimeLensLoader &operator=(const VTimeLensLoader &) = delete;

    bool load(const std::wstring &applicationDirectory);

    VTimeLensModule m_module;
};

// One named scope: begins on construction, ends on destruction; nothing
// happens while the library is not loaded.
class VTimeLensScope {
public:
    VTimeLensScope(uint16_t scopeId, const VTimeLensStrIds &ids);
    ~VTimeLensScope();
    VTimeLensScope(const VTimeLensScope &) = delete;
    VTimeLensScope &operator=(const VTimeLensScope &) = delete;

private:
    uint16_t m_scopeId = 0;
    uint16_t m_nameId = 0;
    uint16_t m_detailId = 0;
};
static_assert(sizeof(VTimeLensScope) == 6, "a scope is three 16-bit ids");

// Measures the rest of the enclosing function under its qualified name; the
// string ids are taken once per process, at the first run.
#define VTIMELENS_FUNCTION_SCOPE(qualifiedName)                                  \
    static const VTimeLensStrIds vtimelensIds_ = [] {                            \
        VTimeLensStrIds ids{0, 0};                                               \
        VTimeLensLoader::addToStrTable(ids, qualifiedName, "");                  \
        return ids;                                                              \
    }();                                                                         \
    VTimeLensScope vtimelensScope_(1, vtimelensIds_)
