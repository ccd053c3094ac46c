/*
 * Hands the arguments to the program and returns its exit code.
 */
#include "shell/App.h"

int main(int argc, char** argv) {
  return Pellora::Program::Main(argc, argv);
}
