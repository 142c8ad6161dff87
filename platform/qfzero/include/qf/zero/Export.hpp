// Export macro of the modeling framework.
#pragma once

#if defined(QFZERO_BUILDING)
#define QF_ZERO_API __attribute__((visibility("default")))
#else
#define QF_ZERO_API
#endif
