// Export macro of the sequence-diagram library.
#pragma once

#if defined(SD_CORE_BUILDING)
#define SD_CORE_API __attribute__((visibility("default")))
#else
#define SD_CORE_API
#endif
