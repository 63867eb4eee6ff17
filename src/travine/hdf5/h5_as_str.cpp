#include "travine/hdf5/h5_as_str.h"

#include "travine/core/text_forms.h"
#include "travine/core/utf8.h"

namespace Travine {

std::string _h5_as_str(std::string_view bytes) {
  // Most texts are valid UTF-8 (or plain ASCII); copy those as they are.
  std::size_t pos = 0;
  bool valid = true;
  while (pos < bytes.size()) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
    } else if (!decode_utf8(bytes, pos)) {
      valid = false;
      break;
    }
  }
  if (valid) return std::string(bytes);
  return utf32_to_utf8(utf8_to_utf32(bytes));
}

std::string _h5_as_str(const Value& value) {
  if (value.kind() == Value::Kind::Bytes)
    return _h5_as_str(std::string_view(value.as_bytes().data));
  if (value.is_text()) return _h5_as_str(std::string_view(value.as_text()));
  return plain_form(value);
}

}  // namespace Travine
