#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "geo_fixtures.h"
#include "obj_writer.h"

using namespace tarvane;

extern char** environ;

namespace {

std::string findTool(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::filesystem::path p = std::filesystem::path(dir) / name;
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

// Runs the tool with an argument vector and returns its standard output.
bool runTool(const std::vector<std::string>& args, std::string& out) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return false;
  }
  char buf[4096];
  ssize_t n = 0;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Per mesh of `assimp info`: name -> (vertices, faces), from lines like
// "    0 (road5): [246 / 0 / 82 | triangle]". A mesh split by primitive type
// sums its parts.
std::map<std::string, std::pair<long, long>> meshCounts(const std::string& text) {
  std::map<std::string, std::pair<long, long>> counts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t open = line.find(" (");
    const size_t close = line.find("): [");
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const std::string name = line.substr(open + 2, close - open - 2);
    long vertices = 0;
    long bones = 0;
    long faces = 0;
    if (std::sscanf(line.c_str() + close + 4, "%ld / %ld / %ld", &vertices, &bones, &faces) != 3)
      continue;
    counts[name].first += vertices;
    counts[name].second += faces;
  }
  return counts;
}

using VertexKey = std::array<float, 8>;

VertexKey vertexKey(const MeshVertex& v) {
  return {v.pos.x, v.pos.y, v.pos.z, v.normal.x, v.normal.y, v.normal.z, 0.0f, 0.0f};
}

VertexKey vertexKey(const DecalVertex& v) {
  return {v.pos.x, v.pos.y, v.pos.z, v.normal.x, v.normal.y, v.normal.z, v.uv.x, v.uv.y};
}

// The vertex count of a reader that joins identical vertices (same position,
// normal and texture coordinates) and turns triangles with two equal corners
// into lines, kept as a mesh of their own.
template <typename Vertex>
long joinedVertices(const std::vector<Vertex>& vs, const std::vector<uint32_t>& ix) {
  std::set<VertexKey> triangles;
  std::set<VertexKey> lines;
  for (size_t i = 0; i + 2 < ix.size(); i += 3) {
    const vec3 a = vs[ix[i]].pos;
    const vec3 b = vs[ix[i + 1]].pos;
    const vec3 c = vs[ix[i + 2]].pos;
    std::set<VertexKey>& into = (a == b || b == c || a == c) ? lines : triangles;
    for (size_t k = 0; k < 3; ++k) into.insert(vertexKey(vs[ix[i + k]]));
  }
  return long(triangles.size() + lines.size());
}

std::filesystem::path outputFolder() {
  const std::filesystem::path dir = std::filesystem::current_path() / "test-output" / "geometry";
  std::filesystem::create_directories(dir);
  return dir;
}

// Reads the file back with `assimp info`, raw and with identical vertices
// joined, and compares each part's counts with counts(mesh) = (triangles,
// joined vertices).
template <typename Counts>
void expectReaderCounts(const std::string& assimp, const std::string& path,
                        const std::vector<ObjPart>& parts, Counts counts) {
  // Raw: every triangle as the reader sees it, three corners each.
  std::string raw;
  ASSERT_TRUE(runTool({assimp, "info", path, "-r"}, raw)) << raw;
  const auto rawCounts = meshCounts(raw);
  // Joined: the reader's own count of distinct vertices.
  std::string joined;
  ASSERT_TRUE(runTool({assimp, "info", path}, joined)) << joined;
  const auto joinedCounts = meshCounts(joined);
  ASSERT_EQ(rawCounts.size(), parts.size()) << raw;
  for (const ObjPart& p : parts) {
    const auto [triangles, vertices] = counts(*p.mesh);
    ASSERT_GT(triangles, 0) << p.name;
    ASSERT_EQ(rawCounts.count(p.name), 1u) << path << " " << p.name;
    EXPECT_EQ(rawCounts.at(p.name).second, triangles) << path << " " << p.name;
    EXPECT_EQ(rawCounts.at(p.name).first, 3 * triangles) << path << " " << p.name;
    EXPECT_EQ(joinedCounts.at(p.name).second, triangles) << path << " " << p.name;
    EXPECT_EQ(joinedCounts.at(p.name).first, vertices) << path << " " << p.name;
  }
}

}  // namespace

TEST(ObjCheck, OutsideReaderSeesTheSameSolidLayers) {
  const std::string assimp = findTool("assimp");
  if (assimp.empty()) GTEST_SKIP() << "assimp (assimp-utils) is not installed";

  struct Fixture {
    const char* file;
    bool roundabout;
  };
  for (const Fixture& fx : {Fixture{"t-junction.obj", false}, Fixture{"roundabout.obj", true}}) {
    TJunction t;
    if (fx.roundabout) {
      t.net.findNode(t.centre)->control = ControlRoundabout;
      t.net.addRoad(t.centre, t.net.addNode(vec3(0.0f, 0.0f, -50.0f)), presetNamed("Country road"));
    }
    GeoCache cache = windowlessCache();
    cache.update(t.net);
    std::vector<ObjPart> parts;
    for (const Road& r : t.net.roads)
      parts.push_back({"road" + std::to_string(r.id), &cache.findRoad(r.id)->mesh});
    parts.push_back({"junction" + std::to_string(t.centre), &cache.findJunction(t.centre)->mesh});

    const std::string path = (outputFolder() / fx.file).string();
    ASSERT_TRUE(writeSolidObj(path, parts));
    expectReaderCounts(assimp, path, parts, [](const MeshData& m) {
      return std::make_pair(long(m.solid.indices.size() / 3),
                            joinedVertices(m.solid.vertices, m.solid.indices));
    });
  }
}

TEST(ObjCheck, OutsideReaderSeesTheSamePaintLayers) {
  const std::string assimp = findTool("assimp");
  if (assimp.empty()) GTEST_SKIP() << "assimp (assimp-utils) is not installed";

  // Lines, crosswalks, stop and give-way lines, arrows, "STOP" texts, a
  // hatched lane, bike symbols and a painted area.
  struct Fixture {
    const char* file;
    int32_t control;
    const char* profile;
  };
  for (const Fixture& fx : {Fixture{"paint-t-junction.obj", ControlPriority, "2-lane street"},
                            Fixture{"paint-all-way-stop.obj", ControlAllWayStop, "Bus corridor"},
                            Fixture{"paint-roundabout.obj", ControlRoundabout, "Bike boulevard"}}) {
    TJunction t(presetNamed(fx.profile));
    t.net.findNode(t.centre)->control = fx.control;
    if (fx.control == ControlRoundabout)
      t.net.addRoad(t.centre, t.net.addNode(vec3(0.0f, 0.0f, -50.0f)), presetNamed("Country road"));
    Area area;
    area.road = t.east;
    area.kind = AreaPainted;
    area.pts = {vec2(15.0f, -2.0f), vec2(30.0f, -2.0f), vec2(26.0f, 2.0f), vec2(18.0f, 2.0f)};
    t.net.areas.push_back(area);
    GeoCache cache = windowlessCache();
    cache.update(t.net);
    std::vector<ObjPart> parts;
    for (const Road& r : t.net.roads)
      parts.push_back({"road" + std::to_string(r.id), &cache.findRoad(r.id)->mesh});
    const MeshData& junction = cache.findJunction(t.centre)->mesh;
    if (!junction.paint.indices.empty())
      parts.push_back({"junction" + std::to_string(t.centre), &junction});

    const std::string path = (outputFolder() / fx.file).string();
    ASSERT_TRUE(writePaintObj(path, parts));
    expectReaderCounts(assimp, path, parts, [](const MeshData& m) {
      return std::make_pair(long(m.paint.indices.size() / 3),
                            joinedVertices(m.paint.vertices, m.paint.indices));
    });
  }
}
