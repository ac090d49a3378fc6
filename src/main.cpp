// The process entry. The program reads no command-line arguments of its own,
// and hands none to the toolkit.
#include "app/startup.hpp"

int main() { sheetcleave::runApplication(); }
