#include "platform/ui/wnd.h"

CWnd::~CWnd() = default;
