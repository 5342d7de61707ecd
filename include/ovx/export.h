/* Export and linkage macros shared by every public header. */
#ifndef OVX_EXPORT_H
#define OVX_EXPORT_H

#if defined(_WIN32)
#define OVX_API __declspec(dllexport)
#else
#define OVX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define OVX_BEGIN_DECLS extern "C" {
#define OVX_END_DECLS }
#else
#define OVX_BEGIN_DECLS
#define OVX_END_DECLS
#endif

#endif
