/* Fingerprint templates: the expanded feature set, the template formats the
 * terminals store (old, 32 and 33), their conversion and size limiting, and
 * the merge and split of scrambled multi-template containers.
 *
 * Buffers: these functions carry no lengths, so they bound themselves by the
 * formats' own maxima and the sizes a template declares:
 *  - a template read is never read past OVX_TEMPLATE_MAX_READ bytes (nor past
 *    what its header and row counts declare);
 *  - an output template never exceeds OVX_TEMPLATE_MAX_SIZE bytes
 *    (format 32 never exceeds 1024 bytes);
 *  - SetRidgelTemplateLen writes at most maxLength bytes over the template;
 *  - a container is read up to the length in its own header (at most
 *    OVX_CONTAINER_MAX_SIZE); the merge output holds at most
 *    OVX_CONTAINER_MAX_SIZE bytes; each split output is at most as long as the
 *    input container, one output buffer per sub-template.
 */
#ifndef OVX_TEMPLATE_H
#define OVX_TEMPLATE_H

#include <stdint.h>

#include "ovx/export.h"

#define OVX_FEATURE_MAX_MINUTIAE 512
#define OVX_FEATURE_MAX_SINGULAR 64
#define OVX_FEATURE_FIELD_STRIDE 128
#define OVX_TEMPLATE_MAX_READ 4429
#define OVX_TEMPLATE_MAX_SIZE 3619
#define OVX_CONTAINER_MAX_SIZE 16384

/* Blocked orientation field: one value per block, 255 = background. */
typedef struct _BLOCKEDORIENTS {
  int32_t Width;
  int32_t Height;
  uint8_t Field[OVX_FEATURE_FIELD_STRIDE][OVX_FEATURE_FIELD_STRIDE];
} _BLOCKEDORIENTS;

/* The expanded feature set of one print (27668 bytes). */
typedef struct _FEATURES {
  uint8_t G;
  uint8_t Spare[3];
  int32_t MinutiaCount;
  int32_t X[OVX_FEATURE_MAX_MINUTIAE];
  int32_t Y[OVX_FEATURE_MAX_MINUTIAE];
  int32_t D[OVX_FEATURE_MAX_MINUTIAE];
  int32_t T[OVX_FEATURE_MAX_MINUTIAE];
  int32_t C[OVX_FEATURE_MAX_MINUTIAE];
  int32_t SingularCount;
  int32_t SX[OVX_FEATURE_MAX_SINGULAR];
  int32_t SY[OVX_FEATURE_MAX_SINGULAR];
  int32_t SD[OVX_FEATURE_MAX_SINGULAR];
  int32_t ST[OVX_FEATURE_MAX_SINGULAR];
  _BLOCKEDORIENTS BO;
} _FEATURES;

OVX_BEGIN_DECLS

/* Readers: any readable template; format 32 only; the old format only. */
OVX_API int RidgelTemplateToFeature41(const unsigned char* tpl, _FEATURES* feature);
OVX_API int RidgelTemplateToFeature(const unsigned char* tpl, _FEATURES* feature, int mode);
OVX_API int OldRidgelTemplateToFeature(const unsigned char* tpl, _FEATURES* feature);

/* Writers (they cap out-of-range positions in the feature itself). */
OVX_API int RidgelFeatureToTemplate(int mode, int withRows, int version, _FEATURES* feature,
                                    unsigned char* out);
OVX_API int RidgelFeatureToTemplate41(int withField, int version, _FEATURES* feature,
                                      unsigned char* out);

OVX_API int RidgelTemplateLength(const unsigned char* tpl);
OVX_API int SetRidgelTemplateLen(unsigned char* tpl, int maxLength);
OVX_API int TestTemplate41(const unsigned char* tpl, unsigned char* out);
OVX_API int TestTemplate(const unsigned char* tpl, unsigned char* out);
OVX_API int DelFeature(_FEATURES* feature, int n);

/* Blocked orientation field compression (format 33). CompressBO writes at most
 * 1026 bytes; CompressBOLine at most `length` bytes. */
OVX_API unsigned char* CompressBO(const _BLOCKEDORIENTS* field, unsigned char* out);
OVX_API const unsigned char* DecompressBO(const unsigned char* in, _BLOCKEDORIENTS* field);
OVX_API int CompressBOLine(int previous, int length, const unsigned char* values,
                           unsigned char* out);

OVX_API int ReversFeature(_FEATURES* feature);
OVX_API void DumpFeature(const _FEATURES* feature);
OVX_API void DumpTemplate(const unsigned char* tpl);

/* Multi-template containers, handed in and out scrambled. */
OVX_API int RIDGEL_MERGE_TEMPLATE(unsigned char** containers, int count, unsigned char* out);
OVX_API int RIDGEL_SPLIT_TEMPLATE(unsigned char* container, unsigned char** outs, int* outCount,
                                  int* outLengths);

OVX_END_DECLS

#endif
