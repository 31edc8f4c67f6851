// Text meshes: `put3dx` reads triangle meshes from DirectX text files (.x) and stores each as one
// M_3DX record. The file is read with the script's own lexer, pushed as a source in the middle of
// the statement, so its names, numbers and comments are those of the media-build language. Only
// what a simple mesh needs is understood: a Mesh with its vertices and triangles and the texture
// coordinates of its vertices; every other block is skipped.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/lex/lex.h"
#include "lib/rdb/rdb.h"
#include "platform/bytes.h"
#include "respak/rp.h"
#include "respak/rp_program.h"

namespace {

// Tokens of the language that a mesh file is made of.
using namespace rptok;
enum : int {
  T_LBRACE = 5,
  T_RBRACE = 28,
  T_HEADER = 35,
  T_MATERIAL = 70,
  T_MATLIST = 71,
  T_MESH = 73,
  T_NORMALS = 77,
  T_TEXCOORDS = 156,
  T_TEMPLATE = 155,
};

// Error details of the importer (the extra number of -104).
enum : int {
  D_LEXER = 300,
  D_ANON_CLOSE = 301,
  D_SKIP_OPEN = 302,
  D_SKIP_CLOSE = 303,
  D_MESH_OPEN = 304,
  D_MESH_CLOSE = 305,
  D_FACE = 306,
  D_NUMBER = 307,
  D_UV_OPEN = 308,
  D_UV_CLOSE = 309,
  D_UV_COUNT = 310,
};

enum class Kind : uint8_t { File, Anon, Skipped, Mesh, TexCoords };

enum class State : uint8_t {
  Wait,    // a named block before its `{`
  Open,    // contents ignored, or a mesh after its triangles, or coordinates after all pairs
  Count,   // a mesh's vertex count, or the coordinates' count
  Vertex,  // vertex coordinates; coordinate pairs
  FaceCount,
  FaceStart,  // the 3 that starts a triangle
  FaceIndex,
};

struct Block {
  Kind kind;
  State state;
};

constexpr int kMaxBlocks = 9;      // open blocks above the file level
constexpr uint32_t kMaxCount = 65535;  // vertices or triangles of one record
constexpr uint32_t kMaxIndex = 255;    // vertex indices are stored in a byte
constexpr size_t kHead = 20, kVertexSize = 12, kFaceSize = 28;
static_assert(kHead + kVertexSize + kFaceSize + 1 == 61, "M_3DX layout");

struct Vertex {
  float x = 0, y = 0, z = 0;
};

struct Face {
  uint8_t flags = 0;
  uint8_t index[3] = {};
  int32_t uv[6] = {};
};

// Scales of the `stretch` setting: the high byte is the numerator, the low one the denominator.
struct Scale {
  double num = 1, den = 1;
  explicit Scale(uint32_t value) {
    unsigned n = (value >> 8) & 0xFF, d = value & 0xFF;
    num = n != 0 ? n : 1;
    den = d != 0 ? d : 1;
  }
};

// Puts the texture coordinates of the vertices into every triangle corner that uses one of them;
// corners of vertices without coordinates keep 0. One pass over the triangles: the coordinates
// of a vertex are the last pair given for it.
void rpFaceSetUV(std::vector<Face>& faces, const std::vector<int32_t>& uv,
                 const std::vector<bool>& given) {
  for (Face& f : faces)
    for (int c = 0; c < 3; ++c) {
      const unsigned v = f.index[c];
      if (!given[v]) continue;
      f.uv[2 * c] = uv[2 * v];
      f.uv[2 * c + 1] = uv[2 * v + 1];
    }
}

// The view directions a triangle may face, and the flag of a vertical normal.
void setFlags(const std::vector<Vertex>& vs, std::vector<Face>& faces) {
  const double s = std::sqrt(2.0) / 2;
  const double dir[5][3] = {{-s, -s, -1}, {s, -s, -1}, {s, s, -1}, {-s, s, -1}, {0, 0, -1}};
  for (Face& f : faces) {
    const Vertex& a = vs[f.index[0]];
    const Vertex& b = vs[f.index[1]];
    const Vertex& c = vs[f.index[2]];
    const double e1[3] = {double{b.x} - a.x, double{b.y} - a.y, double{b.z} - a.z};
    const double e2[3] = {double{c.x} - b.x, double{c.y} - b.y, double{c.z} - b.z};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    uint8_t flags = 0;
    for (int k = 0; k < 5; ++k)
      if (n[0] * dir[k][0] + n[1] * dir[k][1] + n[2] * dir[k][2] < 0) flags |= uint8_t(1u << k);
    if (n[0] > -0.001 && n[0] < 0.001 && n[1] > -0.001 && n[1] < 0.001) flags |= 0x20;
    f.flags = flags;
  }
}

// Reads the tokens of one mesh file. Each step gives 0, or the code and detail of what was
// wrong (-104 with a detail, -102 past the block stack, -2 without memory).
class MeshReader {
 public:
  MeshReader(double d0, double d1) {
    uint16_t third = 0;
    const uint32_t word = rpStretchGet(&third);
    sx_ = Scale(word >> 16);
    sy_ = Scale(word & 0xFFFF);
    sz_ = Scale(third);
    if (d0 != 0 && d1 != 0 && d0 != d1) k_ = d1 / d0;
  }

  int token(int tok, const Lexer& lex);
  bool complete() const { return complete_; }
  // The texture coordinates read, into the triangles' corners.
  void setUV() { rpFaceSetUV(fs_, uv_, given_); }
  std::vector<Vertex>& vertices() { return vs_; }
  std::vector<Face>& faces() { return fs_; }
  int detail() const { return detail_; }

 private:
  int fail(int detail) {
    detail_ = detail;
    return RP_ERR_SYNTAX;
  }
  int push(Kind kind, State state);
  int keyword(int tok);
  int close();
  int meshData(int tok, const Lexer& lex, bool negative);
  int uvData(int tok, const Lexer& lex, bool negative);
  bool inData() const {
    const Block& b = stack_[depth_];
    return (b.kind == Kind::Mesh || b.kind == Kind::TexCoords) && b.state != State::Wait &&
           b.state != State::Open;
  }
  // A count of vertices or triangles, or the number in a triangle.
  static bool fitsCount(const Lexer& lex, bool negative) {
    return !negative && lex.Int() >= 0 && static_cast<uint32_t>(lex.Int()) <= kMaxCount;
  }
  // Quantised to hundredths: x and y take their sign after rounding, z before it.
  bool coordinate(double v, bool negative, float& out) const;

  Scale sx_{0x0101}, sy_{0x0101}, sz_{0x0101};
  double k_ = 1;
  Block stack_[kMaxBlocks + 1] = {{Kind::File, State::Open}};
  int depth_ = 0;
  bool skipping_ = false;  // inside a template: up to the next `}`
  bool minus_ = false;     // the last token was a `-`
  int detail_ = 0;

  std::vector<Vertex> vs_;
  std::vector<Face> fs_;
  std::vector<int32_t> uv_;  // u, v of each vertex
  std::vector<bool> given_;  // whether a vertex has them
  uint32_t nV_ = 0, nF_ = 0;
  size_t read_ = 0;      // coordinates, indices or values read of the current list
  bool complete_ = false;  // the last mesh has all its vertices and triangles
  int32_t u_ = 0;          // the first value of a pair
};

int MeshReader::push(Kind kind, State state) {
  if (depth_ >= kMaxBlocks) return RP_ERR_STACK;
  stack_[++depth_] = Block{kind, state};
  return 0;
}

int MeshReader::keyword(int tok) {
  switch (tok) {
    case T_MESH: return push(Kind::Mesh, State::Wait);
    case T_TEXCOORDS: return push(Kind::TexCoords, State::Wait);
    default: return push(Kind::Skipped, State::Wait);
  }
}

int MeshReader::close() {
  Block& b = stack_[depth_];
  switch (b.kind) {
    case Kind::File: return fail(D_ANON_CLOSE);
    case Kind::Anon: break;
    case Kind::Skipped:
      if (b.state == State::Wait) return fail(D_SKIP_CLOSE);
      break;
    case Kind::Mesh:
      if (b.state != State::Open) return fail(D_MESH_CLOSE);
      break;
    case Kind::TexCoords:
      if (b.state != State::Open) return fail(D_UV_CLOSE);
      break;
  }
  --depth_;
  return 0;
}

bool MeshReader::coordinate(double v, bool negative, float& out) const {
  const int axis = static_cast<int>(read_ % 3);
  double q;
  if (axis == 2) {
    const double s = negative ? -1 : 1;
    q = std::floor(s * v * sz_.num / sz_.den * k_ * 100 + 0.5) * 0.01;
  } else {
    const Scale& sc = axis == 0 ? sx_ : sy_;
    q = std::floor(v * sc.num / sc.den * 100 + 0.5) * 0.01;
    if (negative) q = -q;
  }
  if (!(std::fabs(q) <= FLT_MAX)) return false;
  out = static_cast<float>(q);
  return true;
}

int MeshReader::meshData(int tok, const Lexer& lex, bool negative) {
  Block& b = stack_[depth_];
  if (tok == T_LBRACE) return fail(D_MESH_OPEN);
  if (tok == T_RBRACE) return fail(D_MESH_CLOSE);
  if (tok == T_REAL) {
    if (b.state == State::FaceStart || b.state == State::FaceIndex) return fail(D_FACE);
    if (b.state != State::Vertex) return fail(D_NUMBER);
    float c = 0;
    if (!coordinate(lex.Real(), negative, c)) return fail(D_NUMBER);
    Vertex& v = vs_[read_ / 3];
    (read_ % 3 == 0 ? v.x : read_ % 3 == 1 ? v.y : v.z) = c;
    if (++read_ == size_t{3} * nV_) b.state = State::FaceCount;
    return 0;
  }
  if (tok != T_INT) return 0;  // names and stray characters
  switch (b.state) {
    case State::Count:
      if (!fitsCount(lex, negative)) return fail(D_NUMBER);
      nV_ = static_cast<uint32_t>(lex.Int());
      vs_.assign(nV_, Vertex{});
      uv_.assign(size_t{2} * nV_, 0);
      given_.assign(nV_, false);
      read_ = 0;
      b.state = nV_ > 0 ? State::Vertex : State::FaceCount;
      return 0;
    case State::FaceCount:
      if (!fitsCount(lex, negative)) return fail(D_NUMBER);
      nF_ = static_cast<uint32_t>(lex.Int());
      fs_.assign(nF_, Face{});
      read_ = 0;
      b.state = nF_ > 0 ? State::FaceStart : State::Open;
      return 0;
    case State::FaceStart:
      if (negative || lex.Int() != 3) return fail(D_FACE);
      b.state = State::FaceIndex;
      return 0;
    case State::FaceIndex: {
      const int32_t i = lex.Int();
      if (negative || i < 0 || static_cast<uint32_t>(i) >= nV_ || static_cast<uint32_t>(i) > kMaxIndex)
        return fail(D_FACE);
      fs_[read_ / 3].index[read_ % 3] = static_cast<uint8_t>(i);
      ++read_;
      if (read_ == size_t{3} * nF_) {
        b.state = State::Open;
        complete_ = nV_ > 0;
      } else if (read_ % 3 == 0) {
        b.state = State::FaceStart;
      }
      return 0;
    }
    default:
      return fail(D_NUMBER);
  }
}

int MeshReader::uvData(int tok, const Lexer& lex, bool negative) {
  Block& b = stack_[depth_];
  if (tok == T_LBRACE) return fail(D_UV_OPEN);
  if (tok == T_RBRACE) return fail(D_UV_CLOSE);
  if (b.state == State::Count) {
    if (tok == T_REAL) return fail(D_UV_COUNT);
    if (tok != T_INT) return 0;
    if (negative || !complete_ || lex.Int() < 0 || static_cast<uint32_t>(lex.Int()) != nV_)
      return fail(D_UV_COUNT);
    read_ = 0;
    b.state = State::Vertex;
    return 0;
  }
  if (tok == T_INT) return fail(D_NUMBER);
  if (tok != T_REAL) return 0;
  const double s = negative ? -1 : 1;
  const double q = std::trunc(s * lex.Real() * 65536 + 0.5);
  if (!(q >= INT32_MIN && q <= INT32_MAX)) return fail(D_NUMBER);
  // A vertex has its coordinates once the pair is whole.
  if (read_ % 2 == 0) {
    u_ = static_cast<int32_t>(q);
  } else {
    const size_t v = read_ / 2;
    uv_[2 * v] = u_;
    uv_[2 * v + 1] = static_cast<int32_t>(q);
    given_[v] = true;
  }
  if (++read_ == size_t{2} * nV_) b.state = State::Open;
  return 0;
}

int MeshReader::token(int tok, const Lexer& lex) {
  const bool negative = minus_;
  minus_ = tok == T_MINUS;
  if (skipping_) {
    if (tok == T_RBRACE) skipping_ = false;
    return 0;
  }
  Block& b = stack_[depth_];
  if (inData()) return b.kind == Kind::Mesh ? meshData(tok, lex, negative) : uvData(tok, lex, negative);

  const bool isKeyword = tok == T_HEADER || tok == T_MATERIAL || tok == T_MATLIST ||
                         tok == T_MESH || tok == T_NORMALS || tok == T_TEXCOORDS;
  if (b.state == State::Wait) {
    // Between a block's name and its `{` only a name of the block may stand.
    const int open = b.kind == Kind::Mesh ? D_MESH_OPEN
                     : b.kind == Kind::TexCoords ? D_UV_OPEN : D_SKIP_OPEN;
    if (isKeyword || tok == T_TEMPLATE) return fail(open);
    if (tok == T_RBRACE) {
      return fail(b.kind == Kind::Mesh ? D_MESH_CLOSE
                  : b.kind == Kind::TexCoords ? D_UV_CLOSE : D_SKIP_CLOSE);
    }
    if (tok != T_LBRACE) return 0;
    if (b.kind == Kind::Mesh) {
      // Each mesh replaces the one before.
      b.state = State::Count;
      vs_.clear();
      fs_.clear();
      uv_.clear();
      given_.clear();
      nV_ = nF_ = 0;
      complete_ = false;
    } else {
      b.state = b.kind == Kind::TexCoords ? State::Count : State::Open;
    }
    return 0;
  }
  if (isKeyword) return keyword(tok);
  switch (tok) {
    case T_TEMPLATE: skipping_ = true; return 0;
    case T_LBRACE: return push(Kind::Anon, State::Open);
    case T_RBRACE: return close();
    case T_INT:
    case T_REAL:
      // Only a mesh and its coordinates hold numbers; past their data there are none.
      if (b.kind == Kind::Mesh) return fail(D_NUMBER);
      if (b.kind == Kind::TexCoords) return fail(D_UV_COUNT);
      return 0;
    default:
      return 0;
  }
}

// The M_3DX record: header, vertices, triangles and one reserved byte.
std::vector<unsigned char> meshRecord(const std::vector<Vertex>& vs, const std::vector<Face>& fs,
                                      const int32_t p[4]) {
  std::vector<unsigned char> r(kHead + kVertexSize * vs.size() + kFaceSize * fs.size() + 1, 0);
  unsigned char* o = r.data();
  kv::putU16(o, static_cast<uint16_t>(vs.size()));
  kv::putU16(o + 2, static_cast<uint16_t>(fs.size()));
  for (int i = 0; i < 4; ++i) kv::putI32(o + 4 + 4 * i, p[i]);
  o += kHead;
  auto putFloat = [](unsigned char* at, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    kv::putU32(at, bits);
  };
  for (const Vertex& v : vs) {
    putFloat(o, v.x);
    putFloat(o + 4, v.y);
    putFloat(o + 8, v.z);
    o += kVertexSize;
  }
  for (const Face& f : fs) {
    o[0] = f.flags;
    for (int c = 0; c < 3; ++c) o[1 + c] = f.index[c];
    for (int c = 0; c < 6; ++c) kv::putI32(o + 4 + 4 * c, f.uv[c]);
    o += kFaceSize;
  }
  return r;
}

// Reads one mesh file through the compile's lexer; 1 with the mesh in `reader`, or 0 after
// reporting (at the file and line of the mesh file, which is still the lexer's source then).
int readMesh(const char* path, MeshReader& reader) {
  Lexer* lex = rpLexer();
  const LexSource* source = rpLexSource();
  if (lex == nullptr || source == nullptr) {
    rpError(ERR_PATH_NOT_FOUND, 0, path);
    return 0;
  }
  const size_t below = lex->Depth();
  if (excRun([&] { lex->Push(path, *source, true); }) != 0) {
    rpError(ERR_PATH_NOT_FOUND, 0, path);
    return 0;
  }
  int code = 0, detail = 0;
  int raised = excRun([&] {
    for (uint32_t n = 1;; ++n) {
      if ((n & 0xFFF) == 0) {
        rpProgressRefresh();
        rpPump();
        if (rpBreakRequested()) {
          code = ERR_UNKNOWN;
          return;
        }
      }
      const int tok = lex->Scan();
      if (tok < 0) {
        code = RP_ERR_SYNTAX;
        detail = D_LEXER;
        return;
      }
      if (tok == T_EOI) break;
      code = reader.token(tok, *lex);
      if (code != 0) {
        detail = code == RP_ERR_SYNTAX ? reader.detail() : 0;
        return;
      }
    }
    if (!reader.complete()) code = RP_ERR_NO_TABLE;
  });
  if (raised != 0) code = raised;  // memory
  if (code != 0) rpError(code, detail, "");
  // Back to the script, at the rest of the statement's line.
  while (lex->Depth() > below) excRun([&] { lex->Pop(); });
  return code == 0 ? 1 : 0;
}

// One mesh file into one record; 1, or 0 after reporting.
int rpPut3dx(double d0, double d1, int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
  const char* src = rpSourceFile();
  if (src == nullptr) return 0;
  const std::string path = src;
  MeshReader reader(d0, d1);
  if (!readMesh(path.c_str(), reader)) return 0;
  reader.setUV();
  setFlags(reader.vertices(), reader.faces());
  const int32_t p[4] = {p0, p1, p2, p3};
  const std::vector<unsigned char> data = meshRecord(reader.vertices(), reader.faces(), p);
  // Parameters: byte 0 is 0, bytes 1-2 the vertex count, bytes 3-4 the triangle count.
  RpParams params;
  params.u16(1, static_cast<uint32_t>(reader.vertices().size()))
      .u16(3, static_cast<uint32_t>(reader.faces().size()));
  return rpPutRecord(M_3DX, data.data(), static_cast<int32_t>(data.size()), params.get(), nullptr);
}

}  // namespace

void rpMeshBegin() {}
void rpMeshEnd() {}

int rpStPut3dx(RpArgs& a) {
  if (!rpDbCheck()) return 0;
  return rpRepeat(a.I(1), [&] { return rpPut3dx(a.R(1), a.R(2), a.I(2), a.I(3), a.I(4), a.I(5)); });
}
