// Built into the variant of the library whose loading fails, for the
// programs' load-error path: on Windows its start-up refuses, elsewhere it
// needs a symbol that no library defines, so the dynamic loader refuses it.
#ifdef _WIN32
extern "C" int __stdcall DllMain(void*, unsigned long reason, void*)
{
    constexpr unsigned long kProcessAttach = 1;
    return reason != kProcessAttach;
}
#else
extern "C" int lumo1sim_defined_nowhere;
[[gnu::used]] int* lumo1simMissingSymbol = &lumo1sim_defined_nowhere;
#endif
