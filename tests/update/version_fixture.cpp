// A program that only carries a version resource: the executable inside the feed tests' packages.
int main() {
  return 0;
}
