// Singly linked lists of records whose first field is the pointer to the next node.
#pragma once

struct LstNode {
  LstNode* next;
};

// Links the node at the tail (its next becomes null).
void lstAppend(LstNode** head, LstNode* node);
// 1 when the node was found and unlinked, else 0.
int lstUnlink(LstNode** head, LstNode* node);
// Unlinks and frees (memFree) every node; the head ends null.
void lstFreeAll(LstNode** head);

template <class T>
void lstAppend(T** head, T* node) {
  lstAppend(reinterpret_cast<LstNode**>(head), reinterpret_cast<LstNode*>(node));
}
template <class T>
int lstUnlink(T** head, T* node) {
  return lstUnlink(reinterpret_cast<LstNode**>(head), reinterpret_cast<LstNode*>(node));
}
template <class T>
void lstFreeAll(T** head) {
  lstFreeAll(reinterpret_cast<LstNode**>(head));
}
