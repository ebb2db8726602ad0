// Writes the streams from which the fuzzer sets out, into the folder given.
#include "image/encoder.h"
#include "image/files.h"
#include "tests/samples.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  int count = 0;
  const auto add = [&](ByteView stream) { write_file(folder / std::to_string(count++), stream); };

  for (const lzma::Properties properties :
       {lzma::Properties{0, 0, 0}, {1, 2, 2}, {3, 0, 2}, {0, 4, 4}, {8, 0, 1}}) {
    for (const size_t size : {1, 40, 75, 130, 600, 5000}) {
      for (const bool end_marker : {false, true}) {
        Bytes stream = encode_stream(sample_kernel(size),
                                     {.properties = properties, .end_marker = end_marker});
        stream[5] += end_marker;  // a larger size, so that the marker is reached
        add(stream);
        // Mutation seldom hits on an input or an output that is just one byte short.
        add(ByteView(stream).first(stream.size() - 1));
        --stream[5];
        add(stream);
      }
    }
  }
}
