/*
 * Drains the buffer into the sink.
 */
#include "convert/byte_writer.h"

namespace hexloom {

void ByteWriter::flush() {
  if (used_ > 0 && !failed_ && !sink_.write(buffer_.get(), used_)) failed_ = true;
  // Counted even on failure, so total() stays unchanged.
  written_ += used_;
  used_ = 0;
}

}  // namespace hexloom
