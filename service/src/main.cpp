#include <cstdio>

int main() {
  std::puts("2.0.0");
  return 0;
}
