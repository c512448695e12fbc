// Where the bytes of a screen go: the console's batch, a test's terminal, a string.
#pragma once

#include <cstddef>
#include <string_view>

struct ByteSink {
  void (*write)(void* context, const char* bytes, std::size_t length);
  void* context;
};

inline void emit(const ByteSink& sink, const char* bytes, std::size_t length) {
  if (length > 0 && sink.write != nullptr) sink.write(sink.context, bytes, length);
}
inline void emit(const ByteSink& sink, std::string_view text) {
  emit(sink, text.data(), text.size());
}
