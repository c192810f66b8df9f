// SPDX-License-Identifier: GPL-2.0-or-later
// The sound rooms build on one another one way: no file of src/sound/ reaches, through the
// sound headers it includes, back to its own room (a header and its source).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using Rooms = std::map<std::string, std::set<std::string>>;

// Each room of src/sound/ and the other sound rooms its files include.
Rooms SoundIncludes() {
  const std::regex include(R"re(^\s*#\s*include\s+"sound/([a-z_]+)\.h")re");
  Rooms rooms;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(APPGEN_SOURCE_DIR) + "/src/sound")) {
    const std::string room = entry.path().stem().string();
    rooms[room];
    std::ifstream in(entry.path());
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
      if (std::regex_search(line, match, include) && match[1] != room) rooms[room].insert(match[1]);
    }
  }
  return rooms;
}

// The way back to a room already on the path, empty when there is none.
std::vector<std::string> Circle(const Rooms& rooms, const std::string& room,
                                std::vector<std::string>& path, std::set<std::string>& done) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == room) {
      std::vector<std::string> circle(path.begin() + static_cast<long>(i), path.end());
      circle.push_back(room);
      return circle;
    }
  }
  if (done.count(room)) return {};
  path.push_back(room);
  if (const auto found = rooms.find(room); found != rooms.end()) {
    for (const std::string& next : found->second) {
      if (auto circle = Circle(rooms, next, path, done); !circle.empty()) return circle;
    }
  }
  path.pop_back();
  done.insert(room);
  return {};
}

TEST(SoundRoomsTest, IncludeOneWay) {
  const Rooms rooms = SoundIncludes();
  ASSERT_TRUE(rooms.count("sound_output") && rooms.count("sound_config"));
  std::set<std::string> done;
  for (const auto& [room, includes] : rooms) {
    std::vector<std::string> path;
    const std::vector<std::string> circle = Circle(rooms, room, path, done);
    EXPECT_TRUE(circle.empty()) << ::testing::PrintToString(circle);
  }
  // The plain data and the option reading build on nothing that ends a run.
  EXPECT_TRUE(rooms.at("sound_types").empty());
  EXPECT_EQ(rooms.at("sound_config"), std::set<std::string>{"sound_types"});
}

}  // namespace
