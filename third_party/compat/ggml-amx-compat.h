/* Force-included into ggml's CPU variants with AMX: GCC 12's tile load and store macros pass
   the stride as a long, which is 32 bits on Windows, so the assembler gets a 32-bit index
   register beside a 64-bit base and rejects the instruction. The same macros with a 64-bit
   stride. */
#ifndef PURRNOTE_GGML_AMX_COMPAT_H
#define PURRNOTE_GGML_AMX_COMPAT_H

#include <immintrin.h>

#undef _tile_loadd_internal
#define _tile_loadd_internal(dst, base, stride)                                 \
  __asm__ volatile("{tileloadd\t(%0,%1,1), %%tmm" #dst "|tileloadd\t%%tmm" #dst \
                   ", [%0+%1*1]}" ::"r"((const void*)(base)),                   \
                   "r"((long long)(stride)))

#undef _tile_stream_loadd_internal
#define _tile_stream_loadd_internal(dst, base, stride)                              \
  __asm__ volatile("{tileloaddt1\t(%0,%1,1), %%tmm" #dst "|tileloaddt1\t%%tmm" #dst \
                   ", [%0+%1*1]}" ::"r"((const void*)(base)),                       \
                   "r"((long long)(stride)))

#undef _tile_stored_internal
#define _tile_stored_internal(src, base, stride)                                             \
  __asm__ volatile("{tilestored\t%%tmm" #src ", (%0,%1,1)|tilestored\t[%0+%1*1], %%tmm" #src \
                   "}" ::"r"((void*)(base)),                                                 \
                   "r"((long long)(stride))                                                  \
                   : "memory")

#endif
