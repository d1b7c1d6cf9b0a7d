#pragma once
// The standard streams of the command-line tool carry bytes: a model read
// from standard input and the JSON written to standard output arrive as they
// were sent, and UTF-8 messages show as such on a console.

// Call once, first thing in main.
void UseByteStandardStreams();
