// The built-in self-check of the command line ("--self-test-cli").
#pragma once

namespace purrnote {

// Runs list, show and the glossary commands on a scratch folder in the temporary folder and
// removes it again; throws when any result differs from what it must be.
void checkCommandLine();

}  // namespace purrnote
