/*
 * Works on singly linked lists through the address of each link, so the head and inner nodes are
 * handled alike. Nodes stay the caller's until lstFreeAll releases them with memFree.
 */
#include "lib/tbl/lst.h"

#include "lib/mem/mem.h"

void lstAppend(LstNode** head, LstNode* node) {
  node->next = nullptr;
  LstNode** link = head;
  while (*link != nullptr) link = &(*link)->next;
  *link = node;
}

int lstUnlink(LstNode** head, LstNode* node) {
  for (LstNode** link = head; *link != nullptr; link = &(*link)->next) {
    if (*link == node) {
      *link = node->next;
      return 1;
    }
  }
  return 0;
}

void lstFreeAll(LstNode** head) {
  LstNode* n = *head;
  *head = nullptr;
  while (n != nullptr) {
    LstNode* next = n->next;
    memFree(n);
    n = next;
  }
}
