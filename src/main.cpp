#include "cli/root.h"

int main(int argc, char** argv) {
  return kwa::cli::Execute(argc, argv);
}
