// put3dx: text meshes into M_3DX records. A hand-written mesh against a record computed by hand,
// the settings that scale it, the blocks that are read and skipped, a mesh written by assimp,
// and every error the importer reports with its file, line and detail.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "lib/rdb/rdb.h"
#include "platform/bytes.h"
#include "tests/respak/rptest.h"

namespace {

using rptest::q;

// The record as stored, field by field.
struct Mesh3dx {
  struct Face {
    int flags;
    int index[3];
    int32_t uv[6];
  };
  std::vector<unsigned char> bytes;
  int32_t params[3] = {};
  int nV = 0, nF = 0;
  int32_t p[4] = {};
  std::vector<float> xyz;
  std::vector<Face> faces;
  float at(int vertex, int axis) const { return xyz[static_cast<size_t>(vertex * 3 + axis)]; }
};

float f32(const unsigned char* p) {
  uint32_t bits = kv::getU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Bytes from hexadecimal text (spaces and line breaks ignored).
std::vector<unsigned char> hex(const std::string& text) {
  std::vector<unsigned char> out;
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

class Put3dx : public rptest::RespakTest {
 protected:
  // Compiles `statements` after a database, names MESH01, MESH02, ... and the source pattern
  // (in the test's folder unless it is a full path); the compile's result.
  int run(const std::string& statements, const std::string& pattern = "m.x", int width = 0) {
    const std::string path = pattern[0] == '/' ? pattern : file(pattern);
    return compile("create(" + q(file("OUT")) + ")\nname(\"MESH\", 2, 1)\nsource(" + q(path) +
                   ", " + std::to_string(width) + ", 1)\n" + statements + "\nclose()\n");
  }
  int put(const std::string& mesh, const std::string& statement = "put3dx()") {
    kvtest::writeFile(file("m.x"), mesh);
    return run(statement);
  }
  // The message of the one error reported (messages, not the report block).
  std::string error(const std::string& mesh) {
    rpOptionsReset();
    rptest::messages().clear();
    kvtest::writeFile(file("m.x"), mesh);
    EXPECT_EQ(run("put3dx()"), 0);
    EXPECT_EQ(rptest::messages().size(), 1u);
    return rptest::messages().empty() ? "" : rptest::messages()[0];
  }
  std::string box(const std::string& source, int line, const std::string& text) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", line);
    return " ERROR |Compilated file : " + source + "\nLine : " + number + "\n" + text + " ";
  }

  Mesh3dx record(const std::string& name = "MESH01") {
    Mesh3dx m;
    RdbPtr db = cRdb32::New(file("OUT").c_str(), RDB_READ);
    EXPECT_TRUE(db);
    if (!db) return m;
    RdbData data = db->RecGet(M_3DX, name.c_str(), 0);
    EXPECT_TRUE(data.data() != nullptr) << name;
    if (data.data() == nullptr) return m;
    const int32_t* params = db->RecGetParam(M_3DX, name.c_str(), nullptr, 1);
    std::memcpy(m.params, params, sizeof m.params);
    m.bytes.assign(data.data(), data.data() + data.size());
    const unsigned char* b = m.bytes.data();
    m.nV = kv::getU16(b);
    m.nF = kv::getU16(b + 2);
    EXPECT_EQ(m.bytes.size(), size_t(21 + 12 * m.nV + 28 * m.nF));
    if (m.bytes.size() != size_t(21 + 12 * m.nV + 28 * m.nF)) return m;
    for (int i = 0; i < 4; ++i) m.p[i] = kv::getI32(b + 4 + 4 * i);
    for (int i = 0; i < 3 * m.nV; ++i) m.xyz.push_back(f32(b + 20 + 4 * i));
    for (int i = 0; i < m.nF; ++i) {
      const unsigned char* t = b + 20 + 12 * m.nV + 28 * i;
      Mesh3dx::Face f{t[0], {t[1], t[2], t[3]}, {}};
      for (int k = 0; k < 6; ++k) f.uv[k] = kv::getI32(t + 4 + 4 * k);
      m.faces.push_back(f);
    }
    EXPECT_EQ(m.bytes.back(), 0);
    return m;
  }
};

// Five vertices (one used by no triangle, written with the rounding cases), three triangles that
// face up, sideways and down, inside the blocks a mesh file carries around its mesh.
const char* const kHandMesh = R"(xof 0303txt 0032
// a comment of the language
template Vector {
 <3d82ab5e-62da-11cf-ab39-0020af71e433>
 FLOAT x;
}
Header { 1; 0; 1; }
Frame Root {
  FrameTransformMatrix { 1.0, 0.0, 0.0, 0.0;; }
  Mesh piece {
    5;
    0.0; 0.0; 0.0;,
    1.0; 0.0; 0.0;,
    0.0; 1.0; 0.0;,
    0.125; -0.125; -0.125;,
    0.0; 1.0; 1.0;;
    3;
    3; 0, 1, 2;,
    3; 0, 2, 4;,
    3; 0, 2, 1;;
    MeshNormals { 1; 0.0; 0.0; 1.0;; 3; 3; 0, 0, 0;, 3; 0, 0, 0;, 3; 0, 0, 0;; }
    MeshMaterialList {
      1; 3; 0, 0, 0;;
      Material {
        1.0; 1.0; 1.0; 1.0;; 0.0; 0.0; 0.0; 0.0;; 0.0; 0.0; 0.0;;
        TextureFilename { "sand.bmp"; }
      }
    }
    MeshTextureCoords {
      5;
      0.5; 1.0;,
      0.0; 0.0;,
      1.0; 0.5;,
      0.75; 0.75;,
      -0.5; 0.25;;
    }
  }
}
)";

TEST_F(Put3dx, AHandWrittenMeshGivesTheRecordComputedByHand) {
  kvtest::writeFile(file("m.x"), kHandMesh);
  ASSERT_EQ(run("put3dx(1, 7, -1, 0x01020304)"), 1);
  Mesh3dx m = record();
  const std::vector<unsigned char> expected = hex(R"(
      0500 0300  07000000 ffffffff 04030201 00000000
      00000000 00000000 00000000
      0000803f 00000000 00000000
      00000000 0000803f 00000000
      b81e053e b81e05be 8fc2f5bd
      00000000 0000803f 0000803f
      3f 000102  00800000 00000100  00000000 00000000  00000100 00800000
      09 000204  00800000 00000100  00000100 00800000  0180ffff 00400000
      20 000201  00800000 00000100  00000100 00800000  00000000 00000000
      00)");
  EXPECT_EQ(m.bytes, expected);
  // Parameters: byte 0 is 0, bytes 1-2 the vertex count, bytes 3-4 the triangle count.
  EXPECT_EQ(m.params[0], 0x03000500);
  EXPECT_EQ(m.params[1], 0);
  EXPECT_EQ(m.params[2], 0);
}

TEST_F(Put3dx, StretchScalesAndTheRealsScaleHeights) {
  const std::string mesh = "Mesh { 3; 1.5; 1.5; 1.0;, 0.0; 0.0; -1.0;, 0.0; 1.0; 0.0;; "
                           "1; 3; 0, 1, 2;; }";
  kvtest::writeFile(file("m.x"), mesh);
  // x twice, y a third, z three halves; the reals make heights d1 / d0 times higher.
  ASSERT_EQ(run("stretch(0x0201, 0x0103, 0x0302)\nput3dx(1, 2.0, 3.0)"), 1);
  Mesh3dx m = record();
  ASSERT_EQ(m.nV, 3);
  EXPECT_FLOAT_EQ(m.at(0, 0), 3.0f);
  EXPECT_FLOAT_EQ(m.at(0, 1), 0.5f);
  EXPECT_FLOAT_EQ(m.at(0, 2), 2.25f);
  EXPECT_FLOAT_EQ(m.at(1, 2), -2.25f);
  // Equal reals, or a zero one, leave heights alone; a zero scale byte counts as 1.
  ASSERT_EQ(run("stretch(0x0200, 0x0001)\nput3dx(1, 2.0, 2.0)\nput3dx(1, 0.0, 5.0)"), 1);
  for (const char* name : {"MESH01", "MESH02"}) {
    m = record(name);
    EXPECT_FLOAT_EQ(m.at(0, 0), 3.0f);
    EXPECT_FLOAT_EQ(m.at(0, 1), 1.5f);
    EXPECT_FLOAT_EQ(m.at(0, 2), 1.0f);
  }
}

TEST_F(Put3dx, BlocksAreReadAndSkippedAsAMeshFileNests) {
  struct Case {
    const char* what;
    std::string mesh;
    int nV;
  };
  const std::string tri = "3; 0.0; 0.0; 0.0;, 1.0; 0.0; 0.0;, 0.0; 1.0; 0.0;; 1; 3; 0, 1, 2;;";
  const std::string quad =
      "4; 0.0; 0.0; 0.0;, 1.0; 0.0; 0.0;, 1.0; 1.0; 0.0;, 0.0; 1.0; 0.0;; 2; 3; 0, 1, 2;, 3; 0, 2, 3;;";
  const Case cases[] = {
      {"nested in blocks of other names", "Frame a { Frame b { Mesh m { " + tri + " } } }", 3},
      {"the last of two meshes", "Mesh { " + tri + " } Frame { Mesh { " + quad + " } }", 4},
      {"a template without braces", "template Mesh { <1234-5678> DWORD nVertices; } Mesh {" + tri + "}", 3},
      {"references and strings", "Mesh { " + tri + " { Texture } Whatever \"}\" { } }", 3},
      {"CRLF lines and Ctrl-Z", "Mesh {\r\n" + tri + "\r\n}\r\n\x1A garbage } } }", 3},
      {"numbers outside a mesh", "xof 0303txt 0032 Frame { 1.0; 2; } Mesh {" + tri + "}", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(put(c.mesh), 1);
    EXPECT_EQ(record().nV, c.nV);
  }
}

TEST_F(Put3dx, CountsFilesAndGoesOnWithTheRestOfTheLine) {
  for (const char* n : {"p1.x", "p2.x", "p3.x"})
    kvtest::writeFile(file(n), "Mesh { 3; 0.0; 0.0; 0.0;, 1.0; 0.0; 0.0;, 0.0; 1.0; 0.0;; 1; 3; 0, 1, 2;; }");
  // Two files, then a statement on the same line as the put, then one more file.
  ASSERT_EQ(run("put3dx(2, 1, 2, 3, 4) pack(1) put3dx()", "p.x", 1), 1);
  EXPECT_EQ(callsOf("pack").size(), 1u);
  for (const char* name : {"MESH01", "MESH02", "MESH03"}) {
    Mesh3dx m = record(name);
    EXPECT_EQ(m.nF, 1) << name;
  }
  EXPECT_EQ(record("MESH02").p[3], 4);
  EXPECT_EQ(record("MESH03").p[0], 0);
  // A count below 1 reads nothing.
  ASSERT_EQ(run("put3dx(0)", "none.x"), 1);
}

// A mesh written by assimp from a model written by hand: the model's last object, made
// left-handed by the exporter (z negated, corners reversed, v flipped, one vertex per corner).
TEST_F(Put3dx, AMeshWrittenByAssimpHoldsItsLastObject) {
  const std::string dir = kvtest::sourcePath("tests/respak/mesh/fixtures/");
  struct Corner {
    double x, y, z, u, v;
  };
  std::vector<double> pos, tex;
  std::vector<std::vector<Corner>> faces;  // of the last object
  std::istringstream obj(kvtest::readFile(dir + "pieces.obj"));
  for (std::string line; std::getline(obj, line);) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "o") faces.clear();
    if (kind == "v") {
      double x, y, z;
      in >> x >> y >> z;
      pos.insert(pos.end(), {x, y, z});
    }
    if (kind == "vt") {
      double u, v;
      in >> u >> v;
      tex.insert(tex.end(), {u, v});
    }
    if (kind == "f") {
      std::vector<Corner> f;
      for (std::string c; in >> c;) {
        const size_t p = std::stoul(c) - 1, t = std::stoul(c.substr(c.find('/') + 1)) - 1;
        f.push_back({pos[3 * p], pos[3 * p + 1], pos[3 * p + 2], tex[2 * t], tex[2 * t + 1]});
      }
      faces.push_back(f);
    }
  }
  ASSERT_EQ(faces.size(), 4u);

  ASSERT_EQ(run("put3dx()", dir + "pieces.x"), 1);
  Mesh3dx m = record();
  ASSERT_EQ(m.nF, 4);
  ASSERT_EQ(m.nV, 12);
  auto hundredths = [](double v) { return static_cast<float>(std::floor(v * 100 + 0.5) * 0.01); };
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE("triangle " + std::to_string(i) + " corner " + std::to_string(c));
      const Corner& k = faces[static_cast<size_t>(i)][static_cast<size_t>(2 - c)];
      const int v = m.faces[static_cast<size_t>(i)].index[c];
      EXPECT_EQ(m.at(v, 0), hundredths(k.x));
      EXPECT_EQ(m.at(v, 1), hundredths(k.y));
      // The exporter negates z, and z takes its sign before rounding.
      EXPECT_EQ(m.at(v, 2), static_cast<float>(std::floor(-k.z * 100 + 0.5) * 0.01));
      EXPECT_EQ(m.faces[static_cast<size_t>(i)].uv[2 * c], static_cast<int32_t>(k.u * 65536 + 0.5));
      EXPECT_EQ(m.faces[static_cast<size_t>(i)].uv[2 * c + 1],
                static_cast<int32_t>((1 - k.v) * 65536 + 0.5));
    }
  }
  // After the exporter's turn the two slopes face away from every view, the two faces under
  // the ground face all five.
  EXPECT_EQ(m.faces[0].flags, 0x00);
  EXPECT_EQ(m.faces[1].flags, 0x00);
  EXPECT_EQ(m.faces[2].flags, 0x1F);
  EXPECT_EQ(m.faces[3].flags, 0x1F);
}

TEST_F(Put3dx, ErrorsNameTheMeshFileItsLineAndTheDetail) {
  const std::string tri = "3; 0.0; 0.0; 0.0;, 1.0; 0.0; 0.0;, 0.0; 1.0; 0.0;;";
  std::string deep;
  for (int i = 0; i < 9; ++i) deep += "F {\n";
  struct Case {
    std::string mesh;
    int line;
    std::string text;
  };
  const Case cases[] = {
      {"Mesh {\n 1; \"open\n}", 2, "Unknown syntax error (300)"},
      {"Frame { }\n}", 2, "Unknown syntax error (301)"},
      {"Header Mesh { }", 1, "Unknown syntax error (302)"},
      {"Material\n}", 2, "Unknown syntax error (303)"},
      {"Mesh { 3;\n { }", 2, "Unknown syntax error (304)"},
      {"Mesh Header { }", 1, "Unknown syntax error (304)"},
      {"Mesh {\n" + tri + "\n 2; 3; 0, 1, 2;;\n}", 4, "Unknown syntax error (305)"},
      {"Mesh {\n" + tri + "\n 1; 4; 0, 1, 2;; }", 3, "Unknown syntax error (306)"},
      {"Mesh {\n" + tri + "\n 1; 3; 0, 1, 3;; }", 3, "Unknown syntax error (306)"},
      {"Mesh {\n" + tri + "\n 1; 3; 0, -1, 2;; }", 3, "Unknown syntax error (306)"},
      {"Mesh {\n 3; 0.0; 0.0; 0.0;,\n 1; 0.0; 0.0;, 0.0; 1.0; 0.0;; 1; 3; 0, 1, 2;; }", 3,
       "Unknown syntax error (307)"},
      {"Mesh {\n 65536;\n}", 2, "Unknown syntax error (307)"},
      {"Mesh {\n 1; 1e300; 0.0; 0.0;; }", 2, "Unknown syntax error (307)"},
      {"Mesh {\n" + tri + " 1; 3; 0, 1, 2;;\n 5; }", 3, "Unknown syntax error (307)"},
      {"Mesh {\n" + tri + " 1; 3; 0, 1, 2;;\n MeshTextureCoords { 3; 0.0; { } } }", 3,
       "Unknown syntax error (308)"},
      {"Mesh {\n" + tri + " 1; 3; 0, 1, 2;;\n MeshTextureCoords { 3; 0.0; 0.0;, } }", 3,
       "Unknown syntax error (309)"},
      {"Mesh {\n" + tri + " 1; 3; 0, 1, 2;;\n MeshTextureCoords { 2; } }", 3,
       "Unknown syntax error (310)"},
      {"MeshTextureCoords {\n 0; }", 2, "Unknown syntax error (310)"},
      {"Mesh {\n 3; 0.0; 0.0; 0.0;;\n", 2, "Not initialized information array "},
      {"Mesh {\n" + tri + "\n 0;\n}\n", 4, "Not initialized information array "},
      {"", 0, "Not initialized information array "},
      {deep + "Mesh {", 10, "Stack overflow "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mesh);
    EXPECT_EQ(error(c.mesh), box(file("m.x"), c.line, c.text));
  }
  // The file itself: its path, at the statement's line; an empty source pattern.
  rptest::messages().clear();
  EXPECT_EQ(run("put3dx()", "none.x"), 0);
  ASSERT_EQ(rptest::messages().size(), 1u);
  EXPECT_EQ(rptest::messages()[0], box(file("s.rps"), 4, "Path not found " + file("none.x")));
  rptest::messages().clear();
  EXPECT_EQ(compile("create(" + q(file("OUT")) + ")\nname(\"M\", 1)\nput3dx()\n"), 0);
  ASSERT_EQ(rptest::messages().size(), 1u);
  EXPECT_EQ(rptest::messages()[0], box(file("s.rps"), 3, "Incorrect name of source file "));
  // After an error the database keeps the records written before it, and the script's file
  // is the lexer's source again.
  rpOptionsReset();
  kvtest::writeFile(file("good.x"), "Mesh {" + tri + " 1; 3; 0, 1, 2;; }");
  kvtest::writeFile(file("bad.x"), "Mesh {" + tri + " 1; 3; 0, 1, 9;; }");
  EXPECT_EQ(compile("create(" + q(file("OUT")) + ")\nname(\"M\", 1, 1)\nsource(" + q(file("good.x")) +
                    ")\nput3dx()\nsource(" + q(file("bad.x")) + ")\nput3dx()\n"),
            0);
  RdbPtr db = cRdb32::New(file("OUT").c_str(), RDB_READ);
  ASSERT_TRUE(db);
  EXPECT_GT(db->RecGetLen(M_3DX, "M1", 0), 0);
  EXPECT_LT(db->RecGetLen(M_3DX, "M2", 0), 0);
}

TEST_F(Put3dx, ADryRunReadsTheMeshAndCountsIt) {
  rpWriteEnable(false);
  ASSERT_EQ(put("Mesh { 3; 0.0; 0.0; 0.0;, 1.0; 0.0; 0.0;, 0.0; 1.0; 0.0;; 1; 3; 0, 1, 2;; }"), 1);
  EXPECT_FALSE(kvtest::fileExists(file("OUT.NVD")));
  rpOptionsReset();
  rptest::messages().clear();
  rpWriteEnable(false);
  EXPECT_EQ(put("Mesh { 3; 0.0; }"), 0);
}

// A cancel that arrives while put3dx works through its count ends it before the next file.
TEST_F(Put3dx, ACancelStopsACountBetweenFiles) {
  rpSetDispatchHook([](const RpArgs& a) {
    if (std::string(a.keyword) == "put3dx") rpBreakSet(true);
  });
  kvtest::writeFile(file("m.x"), "Mesh { 3; 0.0; 0.0; 0.0;, 1.0; 0.0; 0.0;, 0.0; 1.0; 0.0;; 1; 3; 0, 1, 2;; }");
  EXPECT_EQ(run("put3dx(1000)"), 0);
  EXPECT_EQ(report().code, ERR_UNKNOWN);
  RdbPtr db = cRdb32::New(file("OUT").c_str(), RDB_READ);
  ASSERT_TRUE(db);
  EXPECT_LT(db->RecGetLen(M_3DX, "MESH01", 0), 0);
}

}  // namespace
