// Programs that link the WinINet entry points delay-loaded (libwininetdelay)
// load libwininet.so on their first call instead of at start-up.
#pragma once

namespace velt {
// Whether the first call has loaded the library yet.
bool WinInetDelayLoaded();
}  // namespace velt
