/*
 * Counts the program messages in a command text that hold at least one query. Each byte is run
 * through a four-state machine: before a header, in a header, in parameters, and inside a quoted
 * string. QueryScanner keeps that state between feed calls, so a message may arrive split across
 * any number of them. A line feed, or endMessage, closes the message, reports 0 or 1 and starts
 * afresh. countQueryMessages runs one scanner over a whole text.
 */
#include "platform/visa/message_units.h"

namespace zq {
namespace visa {
namespace {

// Every control character and the space but the line feed separate a header from its parameters.
bool isBlank(unsigned char c) { return c <= ' ' && c != '\n'; }
bool isQuote(char c) { return c == '"' || c == '\''; }

}  // namespace

void QueryScanner::endHeader() {
    // A header's query mark is judged only by its last byte, so the byte is cleared here, ready
    // for the next header.
    if (m_lastOfHeader == '?') m_query = true;
    m_lastOfHeader = 0;
}

std::size_t QueryScanner::finishMessage() {
    // A header still open when the message ends counts too: for "*IDN?" with no line feed, the '?'
    // is only judged here.
    if (m_state == State::Header) endHeader();
    const bool query = m_query;
    reset();
    // A message reports at most one: "*IDN?;:MEAS?\n" gives 1, not 2.
    return query ? 1 : 0;
}

std::size_t QueryScanner::feed(const char *text, std::size_t len) {
    std::size_t queries = 0;
    for (std::size_t i = 0; i < len; ++i) {
        const char c = text[i];
        if (c == '\n') {
            queries += finishMessage();
            continue;
        }
        switch (m_state) {
        case State::BeforeHeader:
            if (isQuote(c)) {
                m_quote = c;
                m_state = State::Quoted;
            } else if (!isBlank(static_cast<unsigned char>(c)) && c != ';') {
                m_lastOfHeader = c;
                m_state = State::Header;
            }
            break;
        case State::Header:
            if (c == ';' || isBlank(static_cast<unsigned char>(c)) || isQuote(c)) {
                endHeader();
                // A blank ends the header and begins its parameters, where a '?' no longer
                // matters; a ';' goes straight to the next unit's header.
                m_state = c == ';' ? State::BeforeHeader : State::Parameters;
                if (isQuote(c)) {
                    m_quote = c;
                    m_state = State::Quoted;
                }
            } else {
                m_lastOfHeader = c;
            }
            break;
        case State::Parameters:
            if (c == ';') {
                m_state = State::BeforeHeader;
            } else if (isQuote(c)) {
                m_quote = c;
                m_state = State::Quoted;
            }
            break;
        case State::Quoted:
            // A doubled quote closes the string and opens it again at once.
            if (c == m_quote) m_state = State::Parameters;
            break;
        }
    }
    return queries;
}

std::size_t QueryScanner::endMessage() { return finishMessage(); }

std::size_t countQueryMessages(const char *text, std::size_t len) {
    QueryScanner scanner;
    const std::size_t queries = scanner.feed(text, len);
    return queries + scanner.endMessage();
}

}  // namespace visa
}  // namespace zq
