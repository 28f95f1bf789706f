# Empties the smoke run's scratch corpus before the run: cmake -Dcorpus=<dir> -P fresh_corpus.cmake
file(REMOVE_RECURSE ${corpus})
file(MAKE_DIRECTORY ${corpus})
