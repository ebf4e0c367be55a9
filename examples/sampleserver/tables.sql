-- The sample server's tables, generated deterministically in SQL so the sources stay small.
-- CUSTOMERS 2000 rows, PRODUCTS 60 rows, ORDERS 5000 rows, STAFF 40 rows.
CREATE TABLE CITIES(ID INTEGER PRIMARY KEY, NAME VARCHAR(40) NOT NULL);
INSERT INTO CITIES(ID, NAME) VALUES
  (0,'Haifa'),(1,'Tel Aviv'),(2,'Jerusalem'),(3,'Beer Sheva'),(4,'Eilat'),
  (5,'Nazareth'),(6,'Ashdod'),(7,'Netanya'),(8,'Rehovot'),(9,'Tiberias');

CREATE TABLE CUSTOMERS(
  CUST_ID INTEGER NOT NULL PRIMARY KEY,
  NAME VARCHAR(60) NOT NULL,
  CITY VARCHAR(40) NOT NULL,
  CREDIT_LIMIT DECIMAL(10,2),
  JOINED DATE NOT NULL);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO CUSTOMERS
SELECT i,
       'Customer ' || printf('%04d', i),
       (SELECT NAME FROM CITIES WHERE ID = (i * 7) % 10),
       CASE WHEN i % 13 = 0 THEN NULL ELSE ((i * 37) % 50 + 1) * 1000.0 END,
       date('2015-01-01', '+' || ((i * 11) % 3000) || ' days')
FROM n;

CREATE TABLE PRODUCTS(
  PROD_ID INTEGER NOT NULL PRIMARY KEY,
  NAME VARCHAR(60) NOT NULL,
  CATEGORY CHAR(10) NOT NULL,
  PRICE DECIMAL(8,2) NOT NULL);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
INSERT INTO PRODUCTS
SELECT i, 'Product ' || printf('%02d', i),
       CASE i % 4 WHEN 0 THEN 'TOOLS' WHEN 1 THEN 'GARDEN' WHEN 2 THEN 'KITCHEN' ELSE 'OFFICE' END,
       ((i * 53) % 400 + 5) / 1.0
FROM n;

CREATE TABLE ORDERS(
  ORDER_ID INTEGER NOT NULL PRIMARY KEY,
  CUST_ID INTEGER NOT NULL REFERENCES CUSTOMERS(CUST_ID),
  PROD_ID INTEGER NOT NULL REFERENCES PRODUCTS(PROD_ID),
  QUANTITY SMALLINT NOT NULL,
  ORDER_DATE DATE NOT NULL,
  STATUS CHAR(8) NOT NULL);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
INSERT INTO ORDERS
SELECT i, (i * 389) % 2000 + 1, (i * 17) % 60 + 1, (i * 7) % 20 + 1,
       date('2023-01-01', '+' || ((i * 3) % 730) || ' days'),
       CASE i % 10 WHEN 0 THEN 'OPEN' WHEN 1 THEN 'CANCELED' ELSE 'SHIPPED' END
FROM n;

CREATE TABLE STAFF(
  STAFF_ID INTEGER NOT NULL PRIMARY KEY,
  NAME VARCHAR(40) NOT NULL,
  DEPT SMALLINT NOT NULL,
  SALARY DECIMAL(9,2) NOT NULL);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)
INSERT INTO STAFF
SELECT i, 'Employee ' || printf('%02d', i), (i % 5 + 1) * 10, 40000 + (i * 1231) % 30000 FROM n;

-- A table that statements of the sample catalogue change.
CREATE TABLE NOTES(NOTE_ID INTEGER PRIMARY KEY, CUST_ID INTEGER, TEXT VARCHAR(200));

-- Values that test every output: scripts and marks beyond windows-1255, a tab, the extremes of a
-- DECIMAL(31,2) and a 28-digit DECIMAL, and NULLs. SQLite keeps a number in 8 bytes, 15 digits,
-- so the exact decimals are declared DECIMAL CHAR: the product reads a DECIMAL of that precision
-- and scale, and SQLite keeps the digits as their text.
CREATE TABLE WORLD_VALUES(
  ID INTEGER NOT NULL PRIMARY KEY,
  KIND VARCHAR(20) NOT NULL,
  TEXT_VALUE VARCHAR(100),
  AMOUNT DECIMAL CHAR(31,2),
  BIG DECIMAL CHAR(28,0));
INSERT INTO WORLD_VALUES VALUES
  (1, 'Hebrew', char(0x200F) || 'שלום עולם' || char(0x200E), '99999999999999999999999999999.99', '1234567890123456789012345678'),
  (2, 'Mixed', 'דוח Report 2026 סוף', '-99999999999999999999999999999.99', '-9999999999999999999999999999'),
  (3, 'Latin', 'Müller é Łódź Æsir', '-463.00', '0'),
  (4, 'Arabic', 'مرحبا بالعالم', '0.10', '42'),
  (5, 'CJK', '中文報告 日本語', '0.01', '-1'),
  (6, 'Emoji', 'Report 📊 done', '1234.50', '9999999999999999999999999999'),
  (7, 'Control', 'tab' || char(9) || 'between', '-0.01', NULL),
  (8, 'Null', NULL, NULL, NULL);

-- The table editor's catalogue of its forms: one row per form field, the first (SEQ 1) naming the
-- form. The table belongs to the table editor's owner, so the server's table list leaves it out.
CREATE TABLE "Gredo.OBJECT_VIEW"(OWNER VARCHAR(40) NOT NULL, NAME VARCHAR(40) NOT NULL, SEQ INTEGER NOT NULL);
INSERT INTO "Gredo.OBJECT_VIEW" VALUES
  ('Q', 'CUSTOMER_EDIT', 1), ('Q', 'CUSTOMER_EDIT', 2), ('Q', 'ORDER_ENTRY', 1),
  ('SALES.EAST', 'REGION_FORM', 1), ('O''BRIEN', 'STAFF_CARD', 1);
