#pragma once
// The memory of a batch's page buffers. Every page of a batch needs buffers
// of the same few sizes (the planes, the turned page, the work planes of the
// steps), each of several megabytes. The C library would map each one on its
// own and give it back when it is freed, so every page would fault all of
// its buffers in afresh, the system clearing each page of memory first.
// While a batch runs, freed buffers stay with the process for the next page;
// when it ends, what is free goes back to the system.

namespace velodoc {

// From the start of a batch's workers: freed page buffers are kept for reuse.
void KeepPageBuffers();

// When the batch's last worker has left: the allocator's usual limits again,
// and the memory that is free goes back to the system.
void ReleasePageBuffers();

}  // namespace velodoc
