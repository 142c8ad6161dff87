// Export macro of the sequence-diagram metamodel.
#pragma once

#if defined(SDLANG_BUILDING)
#define SDLANG_API __attribute__((visibility("default")))
#else
#define SDLANG_API
#endif
