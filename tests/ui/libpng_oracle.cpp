/*
 * Decodes PNG files to 8-bit RGBA and encodes raw packed rows to PNG, both with libpng and both in
 * memory. libpng reports an error through ErrorFn, which stores the message and jumps back to the
 * setjmp of the running function; that branch destroys the libpng structs and returns failure. The
 * decoder's pixel and row buffers belong to LibpngDecode, which frees them on either outcome.
 */
#include "tests/ui/libpng_oracle.h"

#include <cstring>
#include <png.h>

namespace {

struct MemReader {
  const std::vector<uint8_t>* file;
  size_t pos;
};

void ReadFn(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemReader*>(png_get_io_ptr(png));
  // A read callback has no return value, so a short file must be reported as an error; png_error
  // does not return.
  if (r->pos + n > r->file->size()) png_error(png, "read past end");
  std::memcpy(out, r->file->data() + r->pos, n);
  r->pos += n;
}

void ErrorFn(png_structp png, png_const_charp msg) {
  auto* err = static_cast<std::string*>(png_get_error_ptr(png));
  *err = msg;
  // libpng does not expect its error handler to return, so control leaves by this jump.
  png_longjmp(png, 1);
}
// Replaces the default handler, which would print to stderr; warnings are dropped and do not fail
// a decode.
void WarnFn(png_structp, png_const_charp) {}

// Everything touched after setjmp lives in plain memory owned by the caller,
// so the longjmp of an error skips no destructor.
bool DecodeInto(const std::vector<uint8_t>& file, OracleImage* out, std::string* err, png_bytep* rowsMem,
                png_bytep** rowPointers) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, err, ErrorFn, WarnFn);
  png_infop info = png_create_info_struct(png);
  MemReader reader{&file, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, ReadFn);
  // A wrong checksum fails the decode in ancillary chunks as well, where libpng by default only
  // warns and discards the chunk.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // These requests must come before png_read_update_info. Together they bring each colour type to
  // RGBA: palettes and low grey depths are expanded, 16-bit samples keep their high byte, grey is
  // tripled, and images without alpha get 0xFF.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The buffers below are sized for 4 bytes a pixel, so any other row size would make libpng write
  // outside its rows.
  if (png_get_rowbytes(png, info) != w * 4) png_error(png, "unexpected row size");
  *rowsMem = static_cast<png_bytep>(std::malloc(static_cast<size_t>(w) * h * 4));
  *rowPointers = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  // The rows lie back to back in one block: at width 3, row 2 starts at byte 24.
  for (png_uint_32 y = 0; y < h; ++y) (*rowPointers)[y] = *rowsMem + static_cast<size_t>(y) * w * 4;
  png_read_image(png, *rowPointers);
  // Reads on to the end chunk, so damage after the pixels fails the decode too.
  png_read_end(png, nullptr);
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

OracleImage LibpngDecode(const std::vector<uint8_t>& file) {
  OracleImage out;
  png_bytep mem = nullptr;
  png_bytep* rows = nullptr;
  out.ok = DecodeInto(file, &out, &out.error, &mem, &rows);
  std::free(rows);
  if (out.ok) {
    out.rgba.assign(mem, mem + static_cast<size_t>(out.width) * out.height * 4);
    // The colour of a fully transparent pixel is invisible, so it is zeroed to keep it out of
    // comparisons: 10, 20, 30, 0 becomes four zeros.
    for (size_t i = 0; i < out.rgba.size(); i += 4)
      if (out.rgba[i + 3] == 0) out.rgba[i] = out.rgba[i + 1] = out.rgba[i + 2] = 0;
  }
  std::free(mem);
  return out;
}

namespace {
void WriteFn(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// A vector has nothing to flush, but a null callback would make libpng use its default, which
// treats the io pointer as a FILE.
void FlushFn(png_structp) {}
}  // namespace

std::vector<uint8_t> LibpngEncode(const OracleSpec& spec, const std::vector<uint8_t>& packedRows) {
  std::vector<uint8_t> file;
  std::string err;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, ErrorFn, WarnFn);
  png_infop info = png_create_info_struct(png);
  int channels = spec.type == 2 ? 3 : spec.type == 4 ? 2 : spec.type == 6 ? 4 : 1;
  // Rows are padded to whole bytes: 5 one-bit pixels take 1 byte, 3 RGB pixels of 16 bits take 18.
  // `packedRows` must hold this many bytes for each row.
  size_t rowBytes = (static_cast<size_t>(spec.width) * channels * spec.depth + 7) / 8;
  std::vector<png_bytep> rows(static_cast<size_t>(spec.height));
  for (int y = 0; y < spec.height; ++y)
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(packedRows.data()) + static_cast<size_t>(y) * rowBytes;
  // An error during writing ends here with an empty result, and the message in `err` is not passed
  // on.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &file, WriteFn, FlushFn);
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height), spec.depth,
               spec.type, spec.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Lets libpng choose among all the filter types row by row.
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  std::vector<png_color> pal;
  // An incomplete last triple is ignored: 7 bytes give 2 entries.
  for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
    pal.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
  if (!pal.empty()) png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
  png_color_16 trnsColor{};
  // A palette image takes one alpha byte per entry. Otherwise the bytes name the transparent
  // colour in 16-bit samples, high byte first: 1, 2 gives grey 258. Grey needs 2 bytes, RGB 6.
  if (!spec.trns.empty()) {
    if (spec.type == 3) {
      png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
    } else if (spec.type == 0) {
      trnsColor.gray = static_cast<png_uint_16>((spec.trns[0] << 8) | spec.trns[1]);
      png_set_tRNS(png, info, nullptr, 0, &trnsColor);
    } else {
      trnsColor.red = static_cast<png_uint_16>((spec.trns[0] << 8) | spec.trns[1]);
      trnsColor.green = static_cast<png_uint_16>((spec.trns[2] << 8) | spec.trns[3]);
      trnsColor.blue = static_cast<png_uint_16>((spec.trns[4] << 8) | spec.trns[5]);
      png_set_tRNS(png, info, nullptr, 0, &trnsColor);
    }
  }
  png_write_info(png, info);
  // Takes full rows even for an interlaced image; libpng picks out the pixels of each pass itself.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}
