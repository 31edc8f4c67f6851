// Evaluates arbitrary item arrays: n operands and an operator item, as the compiler hands them
// over. Whatever the items hold, the evaluator answers with a value of a known type or one of its
// error codes, and names at most 127 characters.
//
// Input: one byte n (the operand count the caller claims), then 5-byte items.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ai/ai_erc.h"

namespace {

// A few strings and constants, reached by index; everything else reads as empty or 0.
class Reader : public ErcReader {
 public:
  int32_t GetInt(const ErcItem& it) override {
    static const int32_t ints[] = {0, -1, 2147483647, -2147483647 - 1, 7};
    if (it.tag() == ERC_INT) return it.i32();
    unsigned k = static_cast<uint16_t>(it.lo16());
    return k < 5 ? ints[k] : 0;
  }
  float GetFloat(const ErcItem& it) override {
    static const float floats[] = {0.0f, -0.0f, 2.5f, 1e30f, -3e9f};
    if (it.tag() == ERC_FLOAT) return it.f32();
    unsigned k = static_cast<uint16_t>(it.lo16());
    return k < 5 ? floats[k] : 0.0f;
  }
  const char* GetStr(const ErcItem& it) override {
    static const char* const strs[] = {"", "%d %s %.3f %c", "12abc", " -3.5e2", "%x%%%5.2s",
                                       "%n", "%*d"};
    unsigned k = static_cast<uint16_t>(it.lo16());
    return k < 7 ? strs[k] : nullptr;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<ErcItem> items((size - 1) / kErcItemSize);
  for (size_t k = 0; k < items.size(); ++k)
    for (int b = 0; b < kErcItemSize; ++b) items[k].b[b] = data[1 + k * kErcItemSize + b];
  // The caller always hands over n operands and the operator after them.
  int n = data[0];
  if (items.empty()) return 0;
  if (static_cast<size_t>(n) >= items.size()) n = static_cast<int>(items.size()) - 1;
  Reader rd;
  ErcValue out;
  int r = ErcEval(rd, items.data(), n, out);
  if (r == 0 || r > 3) std::abort();
  if (r < 0) {
    static const int codes[] = {-2, -103, -105, -107, -117, -118, -120};
    bool known = false;
    for (int c : codes) known |= c == r;
    if (!known || rd.index != -1) std::abort();
  }
  if (rd.name.size() > ErcReader::kNameMax || out.type != (r > 0 ? r : out.type)) std::abort();
  return 0;
}
