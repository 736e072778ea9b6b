#pragma once
// The account component's hook before a resource loads.

struct IJSApiCefFrame;
struct IJSApiCefRequest;

namespace vxcef {

// Hands frame and request (either may be null) to the account component's
// auth provider, when the application offers the component and it a
// provider; otherwise does nothing.
void signRequestIn(IJSApiCefFrame *frame, IJSApiCefRequest *request);

} // namespace vxcef
