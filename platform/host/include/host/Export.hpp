// Export macro of the host-services library.
#pragma once

#if defined(HOSTSERVICES_BUILDING)
#define HOST_API __attribute__((visibility("default")))
#else
#define HOST_API
#endif
