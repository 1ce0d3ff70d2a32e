// veltrane-screenshots DIRECTORY: draws the pictures of the documentation into the directory
// (docs/ of the source tree for `make docs`), and puts the map's picture, as the build made it,
// beside them.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "companions/built_map.h"
#include "tools/pictures.h"
#include "tools/svg_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: veltrane-screenshots DIRECTORY\n");
    return 2;
  }
  const std::string directory = argv[1];
  try {
    for (const veltrane::tools::Picture& picture : veltrane::tools::documentationPictures()) {
      const std::string path = directory + "/" + picture.fileName;
      std::ofstream file(path, std::ios::binary | std::ios::trunc);
      file << veltrane::tools::screenToSvg(picture.screen, picture.title);
      file.close();
      if (!file) {
        std::fprintf(stderr, "veltrane-screenshots: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    const std::string map = directory + "/map.png";
    std::ofstream file(map, std::ios::binary | std::ios::trunc);
    file << veltrane::built::mapPicture().png;
    file.close();
    if (!file) {
      std::fprintf(stderr, "veltrane-screenshots: cannot write %s\n", map.c_str());
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "veltrane-screenshots: %s\n", error.what());
    return 1;
  }
  return 0;
}
