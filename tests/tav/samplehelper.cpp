// A library that the sample plugin module depends on.

extern "C" __attribute__((visibility("default"))) int tavSampleHelperAnswer()
{
    return 42;
}
