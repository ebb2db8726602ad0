// Writes the sound streams from which the fuzzer sets out, into the folder given.
#include "image/encoder.h"
#include "image/files.h"
#include "tests/samples.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  int count = 0;
  for (const lzma::Properties properties :
       {lzma::Properties{0, 0, 0}, {1, 2, 2}, {3, 0, 2}, {0, 4, 4}, {8, 0, 1}}) {
    for (const size_t size : {1, 40, 600, 5000}) {
      for (const bool end_marker : {false, true}) {
        Bytes stream = encode_stream(sample_kernel(size),
                                     {.properties = properties, .end_marker = end_marker});
        if (end_marker) ++stream[6];  // a larger size, so that the marker is reached
        write_file(folder / std::to_string(count++), stream);
      }
    }
  }
}
