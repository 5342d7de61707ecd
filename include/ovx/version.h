/* The libraries' version. The build reads these three numbers from this
   file: they are the one place the version is set. */
#ifndef OVX_VERSION_H
#define OVX_VERSION_H

#include "ovx/export.h"

#define OVX_VERSION_MAJOR 0
#define OVX_VERSION_MINOR 1
#define OVX_VERSION_PATCH 0

OVX_BEGIN_DECLS

/* "MAJOR.MINOR.PATCH" of the library actually loaded (compare with the
   macros above to detect a header/library mismatch). */
OVX_API const char* ovx_version(void);

OVX_END_DECLS

#endif
