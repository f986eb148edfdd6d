#pragma once

#include <gtest/gtest.h>

#include <string>

#include "files/map_file.h"
#include "model/network.h"

namespace tarvane {

// The map a document's text reads as; the read must succeed.
inline Network readMapText(const std::string& text) {
  Network net;
  std::string error;
  EXPECT_TRUE(mapFromJsonText(net, text, &error)) << text << ": " << error;
  return net;
}

// Why a document's text fails to read; the read must fail.
inline std::string readMapError(const std::string& text) {
  Network net;
  std::string error;
  EXPECT_FALSE(mapFromJsonText(net, text, &error)) << text;
  return error;
}

}  // namespace tarvane
