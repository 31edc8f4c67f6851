// The script's variables. Names are looked up through a hash index; the values keep their
// places, because argument lists hold pointers to string buffers.
#include "respak/rp_vars.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "respak/rp.h"

namespace {

// Ids of texts fetched with rpString: the parameter-name format and its prefix, and the name of
// the empty string variable that rpVarsInit creates and rpStrVarLookup falls back to.
enum : int { kStrId = 60, kParamFormatId = 61, kEmptyId = 62 };

template <class V>
struct Table {
  // References to unordered_map elements stay valid across rehashing, so pointers from find and
  // make stay usable until the entry is erased or the map is cleared.
  std::unordered_map<std::string, V> map;
  V* find(const char* name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
  }
  // Inserts a value-initialized V when the name is new (null buffer, 0 or 0.0), else returns the
  // existing value.
  V& make(const char* name) { return map[name]; }
};

struct StrValue {
  std::unique_ptr<char[]> buf;
};

Table<StrValue> g_str;
Table<int32_t> g_int;
Table<double> g_dbl;

// Keeps the low 32 bits of the exact 64-bit result: 2147483647 + 1 = 2147483648 becomes
// -2147483648.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

char* store(char* buf, const char* text, size_t keep) {
  size_t n = std::strlen(text);
  // keep is the length already in buf; a total over RP_STR_MAX returns null before anything is
  // written, so the old value stays whole (for example, 1000 kept plus 30 new).
  if (keep + n > static_cast<size_t>(RP_STR_MAX)) return nullptr;
  // The text may be this very buffer (x = x + x).
  std::memmove(buf + keep, text, n);
  buf[keep + n] = '\0';
  return buf;
}

template <class T>
T valueOr(Table<T>& t, const char* name, T missing) {
  T* v = t.find(name);
  return v != nullptr ? *v : missing;
}

template <class T>
T made(Table<T>& t, const char* name) {
  if (T* v = t.find(name)) return *v;
  // A missing name is created holding 0 and that 0 is returned; an existing one is returned
  // unchanged.
  return t.make(name) = T{0};
}

template <class T, class Op>
T apply(Table<T>& t, const char* name, T missing, Op op) {
  T* v = t.find(name);
  // Arithmetic never creates a variable; a missing one just yields the missing value.
  if (v == nullptr) return missing;
  *v = op(*v);
  return *v;
}

}  // namespace

void rpVarsInit() {
  // Clearing first means a second init starts with no variables except the empty one.
  rpVarsFree();
  rpStrVarSet(rpString(kEmptyId), "");
}

void rpVarsFree() {
  g_str.map.clear();
  g_int.map.clear();
  g_dbl.map.clear();
}

int rpVarType(const char* name) {
  // The order decides for a name held in several tables: a string beats an integer, and an integer
  // beats a real.
  if (g_str.find(name) != nullptr) return 1;
  if (g_int.find(name) != nullptr) return 2;
  if (g_dbl.find(name) != nullptr) return 3;
  return 0;
}

const char* rpParamName(int n) {
  static char buf[RP_NAME_MAX + 1];
  // Every call shares one buffer, so each call overwrites the previous name; snprintf cuts the
  // result to RP_NAME_MAX characters.
  std::snprintf(buf, sizeof buf, rpString(kParamFormatId), rpString(kStrId), n);
  return buf;
}

const char* rpStrVarGet(const char* name) {
  StrValue* v = g_str.find(name);
  return v != nullptr ? v->buf.get() : nullptr;
}

char* rpStrVarNew(const char* name) {
  StrValue& v = g_str.make(name);
  // An existing buffer keeps its value; only a new entry gets a fresh, empty buffer.
  if (!v.buf) {
    v.buf.reset(new char[RP_STR_BUF]);
    v.buf[0] = '\0';
  }
  return v.buf.get();
}

char* rpStrVarSet(const char* name, const char* text) {
  // Checked before rpStrVarNew, so a text that is too long does not create the variable.
  if (std::strlen(text) > static_cast<size_t>(RP_STR_MAX)) return nullptr;
  return store(rpStrVarNew(name), text, 0);
}

char* rpStrVarCat(const char* name, const char* text) {
  StrValue* v = g_str.find(name);
  if (v == nullptr) return nullptr;
  // Appends at the current end of the value.
  return store(v->buf.get(), text, std::strlen(v->buf.get()));
}

const char* rpStrVarLookup(const char* name) {
  if (const char* v = rpStrVarGet(name)) return v;
  if (const char* v = rpStrVarGet(rpString(kEmptyId))) return v;
  return "";
}

int32_t rpIntVarGet(const char* name) { return valueOr(g_int, name, RP_INT_MISSING); }
int32_t rpIntVarNew(const char* name) { return made(g_int, name); }
int32_t rpIntVarSet(const char* name, int32_t value) {
  // A value equal to RP_INT_MISSING is returned without touching the table, so an existing
  // variable keeps its old value.
  return value == RP_INT_MISSING ? value : g_int.make(name) = value;
}
int32_t rpIntVarAdd(const char* name, int32_t value) {
  return apply(g_int, name, RP_INT_MISSING, [&](int32_t v) { return wrap(int64_t{v} + value); });
}
int32_t rpIntVarSub(const char* name, int32_t value) {
  return apply(g_int, name, RP_INT_MISSING, [&](int32_t v) { return wrap(int64_t{v} - value); });
}
int32_t rpIntVarMul(const char* name, int32_t value) {
  return apply(g_int, name, RP_INT_MISSING, [&](int32_t v) { return wrap(int64_t{v} * value); });
}
int32_t rpIntVarDiv(const char* name, int32_t value) {
  // Checked before the lookup, so a division by zero answers RP_INT_MISSING whether or not the
  // variable exists.
  if (value == 0) return RP_INT_MISSING;
  // In 64 bits the one quotient that does not fit (-2147483648 / -1) wraps like the rest.
  return apply(g_int, name, RP_INT_MISSING, [&](int32_t v) { return wrap(int64_t{v} / value); });
}

double rpDblVarGet(const char* name) { return valueOr(g_dbl, name, RP_DBL_MISSING); }
double rpDblVarNew(const char* name) { return made(g_dbl, name); }
double rpDblVarSet(const char* name, double value) {
  return value == RP_DBL_MISSING ? value : g_dbl.make(name) = value;
}
double rpDblVarAdd(const char* name, double value) {
  return apply(g_dbl, name, RP_DBL_MISSING, [&](double v) { return v + value; });
}
double rpDblVarSub(const char* name, double value) {
  return apply(g_dbl, name, RP_DBL_MISSING, [&](double v) { return v - value; });
}
double rpDblVarMul(const char* name, double value) {
  return apply(g_dbl, name, RP_DBL_MISSING, [&](double v) { return v * value; });
}
double rpDblVarDiv(const char* name, double value) {
  // -0.0 compares equal to 0.0, so it is refused as well.
  if (value == 0.0) return RP_DBL_MISSING;
  return apply(g_dbl, name, RP_DBL_MISSING, [&](double v) { return v / value; });
}
