#include "pc/pixels/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pc::pixels {

namespace {

png_image Describe(const RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  return png;
}

}  // namespace

bool EncodePng(const RgbImage& image, std::vector<uint8_t>& out, std::string* error) {
  png_image png = Describe(image);
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(png, size, 0, image.rgb.data(), 0, nullptr)) {
    if (error) *error = png.message;
    return false;
  }
  out.resize(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgb.data(), 0, nullptr)) {
    if (error) *error = png.message;
    return false;
  }
  out.resize(size);
  return true;
}

bool WritePng(const std::string& path, const RgbImage& image, std::string* error) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!EncodePng(image, bytes, &why)) {
    if (error) *error = "cannot make the picture for '" + path + "': " + why;
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int err = errno;
  if (f && std::fclose(f) != 0 && ok) ok = false, err = errno;
  if (!ok) {
    if (f) std::remove(path.c_str());
    if (error) *error = "cannot write '" + path + "': " + std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace pc::pixels
