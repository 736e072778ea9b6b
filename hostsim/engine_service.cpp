#include "hostapi/jsapicef_service.h"

IJSApiCefService *GetJSApiCefService()
{
    return nullptr;
}
