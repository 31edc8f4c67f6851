// Any bytes as an object record of each class and as an entourage group record: what reads
// writes field by field (or element by element) into a record that reads back equal.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/records/objrecord.h"
#include "lib/exc/exc.h"

namespace {

void fail(const char* what, int cls) {
  std::fprintf(stderr, "object records fuzz: %s (class %d)\n", what, cls);
  std::abort();
}

// Each code is written little-endian into the input's first four bytes, so that the same body is
// read once as a record of every listed class.
constexpr int kClasses[] = {10,   20,   50,   60,   90,   140,  230,  270,  280,
                            290,  300,  370,  420,  430,  1000, 3001, 3002, 3003,
                            3004, 3005, 3006, 3007, 3008, 3009, 3011, 3013};

// A stored text that fills its field (no NUL) is written back cut by one byte, NUL-terminated.
struct Values {
  std::vector<int32_t> numbers;
  std::vector<std::string> texts;
  bool operator==(const Values&) const = default;
};

// Gives the head values and then every field in the order ObjRecordFields lists them. Texts are
// cut to f.size - 1 characters, so a 16-byte text field compares only its first 15, which is what
// a field-filling text keeps after the write.
Values valuesOf(const ObjRecord& r) {
  Values v;
  v.numbers = {r.ClassCode(), r.Player(), r.Category(), r.SizeFlag(), r.Get(objI32(12))};
  for (const ObjField& f : ObjRecordFields(r.ClassCode())) {
    if (f.type == OBJ_TEXT) v.texts.push_back(r.GetText(f).substr(0, f.size - 1u));
    else v.numbers.push_back(r.Get(f));
  }
  return v;
}

void recordRoundTrip(const std::vector<uint8_t>& bytes, int cls) {
  ObjRecord r;
  // A refusal is allowed only when the input is shorter than the class's size or 20 bytes, when
  // the class has no known size, or when no class was stamped (-1).
  if (r.Read(bytes.data(), bytes.size()) != 0) {
    if (bytes.size() >= ObjRecordSize(cls) && ObjRecordSize(cls) != 0 && bytes.size() >= 20 &&
        cls != -1)
      fail("a whole record was refused", cls);
    return;
  }
  // A read must keep exactly the class's size, taken from the start of the input.
  if (r.Size() != ObjRecordSize(r.ClassCode()) ||
      !std::equal(r.Bytes().begin(), r.Bytes().end(), bytes.begin()))
    fail("read did not take the class's bytes", r.ClassCode());
  // The copy starts from the class's defaults and gets only what the setters carry. Bytes that no
  // field covers may therefore differ, which is why the two are compared by values rather than
  // bytes.
  ObjRecord w = ObjRecord::OfClass(r.ClassCode());
  w.SetPlayer(r.Player());
  w.SetCategory(r.Category());
  w.SetSizeFlag(r.SizeFlag());
  w.Set(objI32(12), r.Get(objI32(12)));
  for (const ObjField& f : ObjRecordFields(r.ClassCode())) {
    if (f.type == OBJ_TEXT) w.SetText(f, r.GetText(f));
    else w.Set(f, r.Get(f));
  }
  ObjRecord again;
  if (again.Read(w.Data(), w.Size()) != 0) fail("a written record does not read", r.ClassCode());
  if (valuesOf(again) != valuesOf(r)) fail("fields changed through write and read", r.ClassCode());
  // Past the 20-byte head, a start point's bytes must follow from StartPlayer alone.
  if (r.ClassCode() == OBJ_CLASS_START_POINT) {
    ObjRecord s = ObjRecord::OfClass(OBJ_CLASS_START_POINT);
    s.SetStartPlayer(r.StartPlayer());
    if (!std::equal(s.Data() + 20, s.Data() + s.Size(), r.Data() + 20))
      fail("the start point's player entry changed", r.ClassCode());
  }
}

void groupRoundTrip(const uint8_t* data, size_t size) {
  EntourageGroupRecord g;
  if (g.Read(data, size) != 0) return;
  const int n = g.Count();
  // The group size is a 170-byte part plus 146 bytes per element; two elements give 462.
  if (n < 0 || g.Bytes().size() != 170 + 146 * static_cast<size_t>(n)) fail("group size", 10);
  if (!std::equal(g.Bytes().begin(), g.Bytes().end() - 146, data)) fail("group bytes", 10);
  EntourageGroupRecord w;
  for (int i = 0; i < n; ++i)
    if (w.Append(g.Element(i)) != 0) fail("an element does not append", 10);
  // The rebuilt group has the standard head; the elements are the same bytes.
  if (!std::equal(w.Bytes().begin() + 20, w.Bytes().end(), g.Bytes().begin() + 20))
    fail("elements changed through write", 10);
  EntourageGroupRecord again;
  if (again.Read(w.Bytes().data(), w.Bytes().size()) != 0 || again.Count() != n)
    fail("a written group does not read", 10);
  for (int i = 0; i < n; ++i) {
    ObjRecord a = again.Element(i), b = g.Element(i);
    if (!std::equal(a.Data() + 20, a.Data() + a.Size(), b.Data() + 20))
      fail("an element changed through write and read", 10);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  // The head is left untouched for this pass, so Read picks the class itself.
  recordRoundTrip(bytes, -1);  // as it stands, whatever class its head names
  if (bytes.size() >= 4) {
    for (int cls : kClasses) {
      for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(cls) >> (8 * i));
      recordRoundTrip(bytes, cls);
    }
  }
  // The group reader gets the original input, not the stamped copy.
  groupRoundTrip(data, size);
  return 0;
}
