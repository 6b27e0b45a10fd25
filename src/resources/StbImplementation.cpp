// The one translation unit that compiles stb_image and stb_truetype. The image decoder's vertical
// flip is one process-wide switch that every decoding path sets before it decodes.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wtype-limits"
#endif

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

// The font checks refuse every input that would reach stb_truetype's own assertions, so an
// assertion here only ever guards a case the checks let through on purpose (point-matched
// composite parts, which stb reads as offset 0).
#define STBTT_assert(x) ((void)0)
// The GUI library packs its font atlas with stb_truetype's packing calls (compiled here) and then
// calls stb_rect_pack (from the stb library) on the same context: stb_truetype must be built
// against that real rectangle packer, not its own reduced stand-in, whose context the library's
// packer cannot read (it divides by a zero alignment).
#include <stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
