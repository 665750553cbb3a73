// vekg-demo OUTDIR: renders the sample pictures (being written).
#include <vekg.h>

int main()
{
    return 1;
}
