// Thin bindings of the document store used by the settings hooks; hooks take them as
// parameters so they load and test without a cloud connection.
import {
  collection,
  doc,
  documentId,
  getDoc,
  getDocs,
  limit,
  onSnapshot,
  orderBy,
  query,
  setDoc,
  where,
} from "firebase/firestore";
import { cloudHandles } from "./cloud";
import type { Unsubscribe } from "./recovery";

export type Fields = Record<string, unknown>;

export interface DocumentDelivery {
  data: Fields | null;
  exists: boolean;
  fromCache: boolean;
}

export interface CollectionDelivery {
  docs: Fields[];
  fromCache: boolean;
}

export type DocumentListener = (
  path: string,
  next: (d: DocumentDelivery) => void,
  fail: (e: unknown) => void,
) => Unsubscribe;
export type CollectionListener = (
  path: string,
  next: (d: CollectionDelivery) => void,
  fail: (e: unknown) => void,
) => Unsubscribe;
export type MergeWrite = (path: string, fields: Fields) => Promise<void>;

export const listenDocument: DocumentListener = (path, next, fail) =>
  onSnapshot(
    doc(cloudHandles.db, path),
    (snapshot) =>
      next({
        data: snapshot.exists() ? snapshot.data() : null,
        exists: snapshot.exists(),
        fromCache: snapshot.metadata.fromCache,
      }),
    fail,
  );

export const listenCollection: CollectionListener = (path, next, fail) =>
  onSnapshot(
    collection(cloudHandles.db, path),
    (snapshot) =>
      next({
        docs: snapshot.docs.map((entry) => entry.data()),
        fromCache: snapshot.metadata.fromCache,
      }),
    fail,
  );

export interface NewestQuery {
  /** Collection path segments. */
  path: readonly string[];
  field: string;
  atLeast: number | string;
  /** Also deliver when only the snapshot's metadata (cache or server) changed. */
  metadataChanges?: boolean;
}

export interface NewestDelivery {
  doc: (Fields & { id: string }) | null;
  fromCache: boolean;
}

/** Listens to the newest document whose field is at or after a bound. */
export type NewestListener = (
  query: NewestQuery,
  next: (d: NewestDelivery) => void,
  fail: (e: unknown) => void,
) => Unsubscribe;

export const listenNewestAtOrAfter: NewestListener = (
  { path, field, atLeast, metadataChanges },
  next,
  fail,
) => {
  const [first, ...rest] = path;
  return onSnapshot(
    query(
      collection(cloudHandles.db, first, ...rest),
      where(field, ">=", atLeast),
      orderBy(field, "desc"),
      limit(1),
    ),
    { includeMetadataChanges: metadataChanges === true },
    (snapshot) => {
      const [newest] = snapshot.docs;
      next({
        doc: newest ? { ...newest.data(), id: newest.id } : null,
        fromCache: snapshot.metadata.fromCache,
      });
    },
    fail,
  );
};

export const mergeDocument: MergeWrite = (path, fields) =>
  setDoc(doc(cloudHandles.db, path), fields, { merge: true });

export interface RangeQuery {
  /** Collection path segments. */
  path: readonly string[];
  field: string;
  atLeast?: number | string;
  atMost?: number | string;
  limit: number;
}

/** One read of a collection's documents in a field range, newest (highest) first. */
export type RangeReader = (query: RangeQuery) => Promise<(Fields & { id: string })[]>;

export const readNewestInRange: RangeReader = async ({
  path,
  field,
  atLeast,
  atMost,
  limit: most,
}) => {
  const [first, ...rest] = path;
  const bounds = [
    ...(atLeast !== undefined ? [where(field, ">=", atLeast)] : []),
    ...(atMost !== undefined ? [where(field, "<=", atMost)] : []),
  ];
  const snapshot = await getDocs(
    query(
      collection(cloudHandles.db, first, ...rest),
      ...bounds,
      orderBy(field, "desc"),
      limit(most),
    ),
  );
  return snapshot.docs.map((entry) => ({ ...entry.data(), id: entry.id }));
};

export interface IdRangeQuery {
  /** Collection path segments. */
  path: readonly string[];
  fromId: string;
  toId?: string;
  limit: number;
}

/** One read of a collection's documents by id range, lowest id first. */
export type IdRangeReader = (query: IdRangeQuery) => Promise<(Fields & { id: string })[]>;

export const readIdRange: IdRangeReader = async ({ path, fromId, toId, limit: most }) => {
  const [first, ...rest] = path;
  const snapshot = await getDocs(
    query(
      collection(cloudHandles.db, first, ...rest),
      where(documentId(), ">=", fromId),
      ...(toId !== undefined ? [where(documentId(), "<=", toId)] : []),
      orderBy(documentId(), "asc"),
      limit(most),
    ),
  );
  return snapshot.docs.map((entry) => ({ ...entry.data(), id: entry.id }));
};

/** One read of a collection's newest documents by id (highest id first). */
export type NewestByIdReader = (
  path: readonly string[],
  most: number,
) => Promise<(Fields & { id: string })[]>;

export const readNewestById: NewestByIdReader = async (path, most) => {
  const [first, ...rest] = path;
  const snapshot = await getDocs(
    query(collection(cloudHandles.db, first, ...rest), orderBy(documentId(), "desc"), limit(most)),
  );
  return snapshot.docs.map((entry) => ({ ...entry.data(), id: entry.id }));
};

export interface FieldInQuery {
  /** Collection path segments. */
  path: readonly string[];
  field: string;
  values: readonly (string | number)[];
  limit: number;
}

export interface IdentifiedDelivery {
  docs: (Fields & { id: string })[];
  fromCache: boolean;
}

/**
 * A live query of the documents whose field holds one of the values, without an ordering: the
 * store's default order decides which arrive when more match than the limit.
 */
export type FieldInListener = (
  query: FieldInQuery,
  next: (d: IdentifiedDelivery) => void,
  fail: (e: unknown) => void,
) => Unsubscribe;

export const listenFieldIn: FieldInListener = (
  { path, field, values, limit: most },
  next,
  fail,
) => {
  const [first, ...rest] = path;
  return onSnapshot(
    query(collection(cloudHandles.db, first, ...rest), where(field, "in", values), limit(most)),
    (snapshot) =>
      next({
        docs: snapshot.docs.map((entry) => ({ ...entry.data(), id: entry.id })),
        fromCache: snapshot.metadata.fromCache,
      }),
    fail,
  );
};

/** One read of a document; null when it does not exist. */
export type DocumentReader = (path: string) => Promise<Fields | null>;

export const readDocument: DocumentReader = async (path) => {
  const snapshot = await getDoc(doc(cloudHandles.db, path));
  return snapshot.exists() ? snapshot.data() : null;
};
