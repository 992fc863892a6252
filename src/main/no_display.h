#pragma once

// While Qt connects to the display server: where neither a Wayland compositor nor an X server
// answers, Qt ends the program with an abort and a word about reinstalling it. The program
// says instead, in one line, that no display answered, and ends with status 1.
class NoDisplayMessage
{
public:
    NoDisplayMessage();
    ~NoDisplayMessage(); // Qt has connected: its messages go their usual way again
    NoDisplayMessage(const NoDisplayMessage &) = delete;
    NoDisplayMessage &operator=(const NoDisplayMessage &) = delete;
};
