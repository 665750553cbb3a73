// Catches what the process writes to its standard output and standard error
// while in scope, at the file-descriptor level, so that a test can require a
// call to print nothing.
#ifndef VEKG_TEST_QUIET_H
#define VEKG_TEST_QUIET_H

#include <string>

class OutputCapture
{
  public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;
    // Stop catching; everything written to fd 1 and 2 since the start.
    std::string finish();

  private:
    int saved_[2] = {-1, -1};
    int file_ = -1;
};

#endif
