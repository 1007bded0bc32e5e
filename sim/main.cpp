#include <cstdio>
int main()
{
    std::fprintf(stderr, "korvan-reader-sim: not built yet\n");
    return 1;
}
