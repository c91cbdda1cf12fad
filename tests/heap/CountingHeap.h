#pragma once
// The C++ heap of this test program, counted: every operator new and delete
// of the program (the game's libraries included) goes through CountingHeap.cpp,
// which keeps the bytes in use and their high-water mark. The program is one
// of its own so that the counting reaches no other test.
#include <cstddef>

namespace heap {
// Bytes in use now.
size_t Live();
// The most bytes in use at once since the last ResetPeak.
size_t Peak();
// Peak starts again from Live.
void ResetPeak();
// While Refuse(true) holds, every operator new fails (std::bad_alloc, or
// nullptr for the nothrow ones): a heap with no memory left.
void Refuse(bool Refusing);
}  // namespace heap
