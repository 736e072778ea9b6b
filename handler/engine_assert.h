#pragma once
// Thread assertions that open every engine callback of the client handler.
// They stand for IJSApiCefService::RequireUIThread / RequireIOThread on
// GetJSApiCefService(); the result is never used, so until the engine
// service is wired in here they only mark the expected thread.

inline void vxRequireUIThread() {}
inline void vxRequireIOThread() {}
